#!/usr/bin/env bash
# Integration test: a real *.MSG tosser reads the mail that echoreap writes.
#
#   bash crashmail_test.sh PATH-TO-ECHOREAP
#
# Four crashmail systems are set up in a scratch directory:
#   our node   2:280/1   runs echoreap, then crashmail SCAN exports its mail
#   uplink 1   2:280/2   same zone, AreaFix password SECRET
#   uplink 2   1:100/5   another zone, AreaFix password "old oak" (a blank in it)
#   downlink   2:280/10  reads the echo area that holds the fanatics report
#
# echoreap takes crashmail's lock file (LOCKFILE, the configuration's name
# with ".busy" added): first while crashmail LOCK holds it, when echoreap
# must stop and change nothing, then for its real run.
#
# echoreap retires two areas fed by 2:280/2 and one fed by 1:100/5 at once
# (option -I, so nothing depends on the date or on a queue file). Then:
#   - our crashmail exports both AreaFix requests, each into a packet for its
#     uplink; the one for 1:100/5 has to land in the zone 1 outbound,
#   - each uplink tosses its packet: its AreaFix must take our password from
#     the subject and unlink 2:280/1 from exactly the retired areas (its
#     rewritten configuration is compared) and say so in its reply,
#   - our crashmail reads the SysOp report as netmail to itself and exports the
#     fanatics report as echomail; the downlink tosses it into its area,
#   - no crashmail run may complain (no '!' or '%' log line, nothing bad).
#
# A second node, a hub at 2:280/1 with uplinks 2:280/2 and 2:280/3, uses the
# hub keywords: ROBOT addresses the requests to 2:280/2 to "Area Manager",
# the only name its AreaFix answers; SHAREDFEEDS retires an area fed by both
# uplinks; PASSIVE discounts a downlink that no longer reads. Each uplink's
# AreaFix must unlink the hub from exactly those areas.
#
# Set KEEP_SCRATCH=1 to keep the scratch directory after a passing run; it is
# always kept after a failure.

. "$(dirname "$(readlink -f "$0")")/../../support/script_checks.sh"
. "$(dirname "$(readlink -f "$0")")/crashmail_support.sh"

if [ $# -ne 1 ]; then
    echo "usage: $0 PATH-TO-ECHOREAP" >&2
    exit 2
fi
echoreap_binary "$1"

need_command crashmail crashmail

checks_start crashmail

# ---------------------------------------------------------------------------
# Our node: the echoreap side. Drive C: is the scratch directory c/.

C=$T/c
FIDO=$C/fido
mkdir -p "$FIDO"/netmail "$FIDO"/fanatic "$FIDO"/echo/ancient "$FIDO"/echo/fishing \
    "$FIDO"/echo/trains "$FIDO"/echo/z1chat "$FIDO"/echo/radio
for a in ancient trains radio; do
    printf 'stored echomail\r' >"$FIDO/echo/$a/2.msg"
done

crlf >"$FIDO/AreaFix.Ctl" <<'EOF'
% AreaFix control file of 2:280/1
ADDRESS 2:280/1
SYSOP Ina Sysop
NETMAIL C:\FIDO\NETMAIL
AREASFILE C:\FIDO\AREAS.BBS
% crashmail takes the first word of the subject as the password unless it is
% in double quotes, so a password with a blank is written quoted here
FORWARD_LIST * UPLINK1.NA 2:280/2 SECRET
FORWARD_LIST * UPLINK2.NA 1:100/5 "old oak"
EOF

# No ECHOAREA line: crashmail adds the AREA: line itself when it exports the
# message and would keep a stored one in the text.
crlf >"$FIDO/Echoreap.Cfg" <<'EOF'
FANATICS C:\FIDO\FANATIC
ORIGIN Echoreap test node
LOG C:\FIDO\ECHOREAP.LOG
EOF

crlf >"$FIDO/AREAS.BBS" <<'EOF'
C:\FIDO\NETMAIL ! Ina Sysop
#C:\FIDO\ECHO\ANCIENT ANCIENT.LORE 2:280/2
#C:\FIDO\ECHO\FISHING FISHING 2:280/2 2:280/10
#C:\FIDO\ECHO\TRAINS ZONE1.TRAINS 1:100/5
#C:\FIDO\ECHO\Z1CHAT ZONE1.CHAT 1:100/5 2:280/10
#C:\FIDO\ECHO\RADIO OLD.RADIO 2:280/2
EOF

# The crashmail systems. Our node knows the fanatics directory as an echo area
# (apart from the netmail directory, which crashmail insists on).
NODE=$T/cm/node
UP1=$T/cm/up1
UP2=$T/cm/up2
DOWN=$T/cm/down

cm_system "$NODE" 2:280/1 <<EOF
NODE 2:280/2 "" ""
NODE 1:100/5 "" ""
NODE 2:280/10 "" ""
NETMAIL "NETMAIL" 2:280/1 MSG "$FIDO/netmail"
AREA "FANATICS" 2:280/1 MSG "$FIDO/fanatic"
EXPORT 2:280/10
EOF

cm_system "$UP1" 2:280/2 <<EOF
NODE 2:280/1 "" ""
AREAFIXINFO "SECRET" "A" "" ""
NODE 2:280/3 "" ""
NODE 2:280/99 "" ""
NETMAIL "NETMAIL" 2:280/2 MSG "$UP1/net"
AREA "ANCIENT.LORE" 2:280/2
EXPORT %2:280/99 2:280/1 2:280/3
GROUP A
AREA "FISHING" 2:280/2
EXPORT %2:280/99 2:280/1
GROUP A
AREA "OLD.RADIO" 2:280/2
EXPORT %2:280/99 2:280/1
GROUP A
EOF

cm_system "$UP2" 1:100/5 <<EOF
NODE 2:280/1 "" ""
AREAFIXINFO "old oak" "A" "" ""
NODE 1:100/99 "" ""
NETMAIL "NETMAIL" 1:100/5 MSG "$UP2/net"
AREA "ZONE1.TRAINS" 1:100/5
EXPORT %1:100/99 2:280/1
GROUP A
AREA "ZONE1.CHAT" 1:100/5
EXPORT %1:100/99 2:280/1
GROUP A
EOF

cm_system "$DOWN" 2:280/10 <<EOF
NODE 2:280/1 "" ""
NETMAIL "NETMAIL" 2:280/10 MSG "$DOWN/net"
AREA "FANATICS" 2:280/10 MSG "$DOWN/fanatics"
EXPORT %2:280/1
EOF

# Echoreap takes the lock file crashmail keeps its configuration with.
printf 'LOCKFILE %s 0\r\n' "$NODE/crashmail.prefs.busy" >>"$FIDO/Echoreap.Cfg"

# ---------------------------------------------------------------------------
echo "# while crashmail at our node is locked (crashmail LOCK), echoreap changes nothing"

cp "$FIDO/AREAS.BBS" "$T/areas.before"
cm_run "lock" "$NODE" LOCK
(cd "$FIDO" && ECHOREAP_DRIVE_C=$C "$ECHOREAP" -I </dev/null >"$T/echoreap.locked" 2>&1)
rc=$?
cm_run "unlock" "$NODE" UNLOCK
check "echoreap ended with status 1 (it was $rc)" test $rc -eq 1
check "echoreap said it could not lock crashmail.prefs.busy" \
    test "$(tail -n 2 "$T/echoreap.locked" | head -n 1)" = "Error!  Could not lock $NODE/crashmail.prefs.busy"
check "echoreap said the empty lock is crashmail's, and how a stale one is cleared" \
    test "$(tail -n 1 "$T/echoreap.locked")" = "An empty lock file is a tosser's, held while it runs: $NODE/crashmail.prefs.busy; crashmail UNLOCK clears a stale one"
check "the areas file is unchanged" cmp -s "$T/areas.before" "$FIDO/AREAS.BBS"
check "no message was written" test -z "$(find "$FIDO/netmail" "$FIDO/fanatic" -mindepth 1)"

# ---------------------------------------------------------------------------
echo "# echoreap retires ANCIENT.LORE, OLD.RADIO (2:280/2) and ZONE1.TRAINS (1:100/5)"

(cd "$FIDO" && ECHOREAP_DRIVE_C=$C "$ECHOREAP" -I </dev/null >"$T/echoreap.out" 2>&1)
rc=$?
sed 's/^/       | /' "$T/echoreap.out"
[ $rc -eq 3 ] || abort "echoreap ended with status $rc, expected 3 (areas removed, fanatics report)"
ok "echoreap ended with status 3"
check "echoreap removed its crashmail.prefs.busy at the end" test ! -e "$NODE/crashmail.prefs.busy"

kept=$(tr -d '\r' <"$FIDO/AREAS.BBS" | awk 'NR > 1 { print $2 }' | tr '\n' ' ')
check "the areas file keeps FISHING and ZONE1.CHAT only (has: $kept)" \
    test "$kept" = "FISHING ZONE1.CHAT "

REQ1=$(find_msg "$FIDO/netmail" AreaFix "" 280/2)
REQ2=$(find_msg "$FIDO/netmail" AreaFix "" 100/5)
SYSREP=$(find_msg "$FIDO/netmail" "Ina Sysop" "Unused echo status report")
FANREP=$(find_msg "$FIDO/fanatic" "EchoMail Fanatics" "Dead Areas Report")
for v in REQ1 REQ2 SYSREP FANREP; do
    if [ -z "${!v}" ] || [ "$(echo "${!v}" | wc -l)" -ne 1 ]; then
        ls -l "$FIDO/netmail" "$FIDO/fanatic"
        abort "expected one stored message for $v, found: '${!v}'"
    fi
done
ok "echoreap wrote the two AreaFix requests, the SysOp report and the fanatics report"
for f in "$REQ1" "$REQ2" "$SYSREP" "$FANREP"; do
    check "$(basename "$f") is named N.msg in lower case, as crashmail opens it" \
        lower_msg_name "$f"
done
check "the subjects carry the passwords: SECRET, and \"old oak\" with its quotes" \
    test "$(msg_subject "$REQ1")|$(msg_subject "$REQ2")" = 'SECRET|"old oak"'

check "the request to 1:100/5 begins with the INTL line" \
    test "$(msg_lines "$REQ2" | head -n 1)" = $'\001INTL 1:100/5 2:280/1'
check "the request to 2:280/2 (own zone) has no INTL line" \
    lacks "$REQ1" INTL

# ---------------------------------------------------------------------------
echo "# our crashmail scans the netmail directory and the fanatics area"

cm_run "our node" "$NODE" SCAN
check "crashmail at our node scanned without complaint" cm_quiet node "$NODE"
check "crashmail exported the request to AreaFix at 2:280/2" \
    grep -qF "from \"Echoreap\" to \"AreaFix\" at 2:280/2" "$NODE/crashmail.log"
check "crashmail exported the request to AreaFix at 1:100/5" \
    grep -qF "from \"Echoreap\" to \"AreaFix\" at 1:100/5" "$NODE/crashmail.log"
check "crashmail exported the fanatics report as echomail in FANATICS" \
    grep -qF "from \"Echoreap\" to \"EchoMail Fanatics\" in FANATICS" "$NODE/crashmail.log"

PKT1=$NODE/out/01180002.out
PKT2=$NODE/out.001/00640005.out
[ -f "$PKT1" ] || abort "no netmail packet for 2:280/2 in $NODE/out"
ok "the packet for 2:280/2 is in the zone 2 outbound"
[ -f "$PKT2" ] || {
    find "$NODE"/out* -type f | sed 's/^/       /'
    abort "no netmail packet for 1:100/5 in the zone 1 outbound $NODE/out.001"
}
ok "the packet for 1:100/5 is in the zone 1 outbound"
check "no packet went to 2:100/5 (the uplink's net/node in our own zone)" \
    test ! -e "$NODE/out/00640005.out"
check "the packet header is addressed to 1:100/5" \
    test "$(le16 "$PKT2" 48):$(le16 "$PKT2" 22)/$(le16 "$PKT2" 2)" = "1:100/5"

# The SysOp report is netmail to our own address: crashmail imports it into
# its netmail area as a message of its own.
SYSCOPY=$(find_msg "$FIDO/netmail" "Ina Sysop" "Unused echo status report" | grep -vxF "$SYSREP")
if [ -n "$SYSCOPY" ] && [ "$(echo "$SYSCOPY" | wc -l)" -eq 1 ]; then
    ok "crashmail read the SysOp report as netmail to 2:280/1 and imported it ($(basename "$SYSCOPY"))"
    for l in "Deleting ANCIENT.LORE from 2:280/2" "Deleting ZONE1.TRAINS from 1:100/5" \
        "Deleting OLD.RADIO from 2:280/2" "3 areas removed"; do
        check "the imported SysOp report reads: $l" has_line "$SYSCOPY" "$l"
    done
else
    fail "crashmail did not import the SysOp report into its netmail area"
fi

# ---------------------------------------------------------------------------
echo "# each uplink's crashmail tosses its packet; its AreaFix answers"

copy_packet "$PKT1" "$UP1/in" 01180002.pkt
copy_packet "$PKT2" "$UP2/in" 00640005.pkt
cm_run "uplink 2:280/2" "$UP1" TOSS
cm_run "uplink 1:100/5" "$UP2" TOSS

# uplink_checks NAME DIR PASSWORD-TEXT EXPECTED-AREAS REMOVED-TAGS...
uplink_checks() {
    local name=$1 d=$2 pw=$3 expected=$4 tag reply links
    shift 4
    check "crashmail at $name tossed without complaint" cm_quiet "$name" "$d"
    check "the AreaFix at $name took the request from 2:280/1" \
        grep -qF "AreaFix: Request from 2:280/1" "$d/crashmail.log"
    for tag in "$@"; do
        check "the AreaFix at $name detached 2:280/1 from $tag" \
            grep -qF "AreaFix: Detached from $tag" "$d/crashmail.log"
    done
    links=$(area_links "$d/crashmail.prefs")
    if [ "$links" = "$expected" ]; then
        ok "the areas of $name afterwards ($pw accepted):"
    else
        fail "the areas of $name afterwards; expected:"
        echo "$expected" | sed 's/^/       want /'
    fi
    echo "$links" | sed 's/^/       have /'
}

uplink_checks 2:280/2 "$UP1" SECRET "ANCIENT.LORE 2:280/3 2:280/99
FISHING 2:280/1 2:280/99
OLD.RADIO 2:280/99" ANCIENT.LORE OLD.RADIO

uplink_checks 1:100/5 "$UP2" '"old oak"' "ZONE1.TRAINS 1:100/99
ZONE1.CHAT 1:100/99 2:280/1" ZONE1.TRAINS

# The replies travel back to our node, which tosses them into its netmail.
n=0
for p in $(find "$UP1"/out* "$UP2"/out* -name 01180001.out | sort); do
    n=$((n + 1))
    copy_packet "$p" "$NODE/in" "0000000$n.pkt"
done
check "both uplinks sent a reply packet to 2:280/1" test $n -eq 2
cm_run "our node" "$NODE" TOSS
check "crashmail at our node tossed the replies without complaint" cm_quiet node "$NODE"

# reply_checks UPLINK-NET UPLINK-NODE NAME TAGS...: the AreaFix response of
# that uplink lists every tag as detached. Its only other line is our tear
# line: crashmail's AreaFix does not stop at "---" and answers "Unknown area".
reply_checks() {
    local net=$1 node=$2 name=$3 f r tag rest
    shift 3
    r=
    for f in $(find_msg "$FIDO/netmail" Echoreap "AreaFix response"); do
        [ "$(le16 "$f" 172)/$(le16 "$f" 168)" = "$net/$node" ] && r=$f
    done
    if [ -z "$r" ]; then
        fail "no AreaFix response from $name in our netmail directory"
        return
    fi
    msg_lines "$r" | grep -v $'^\001' | grep -v '^$' | sed 's/^/       | /'
    for tag in "$@"; do
        check "the reply of $name says $tag is detached" detached "$r" "$tag"
    done
    rest=$(msg_lines "$r" | grep -v $'^\001' | grep -v '^$' | grep -vE '^-[^ ]+ +Detached$' |
        grep -vxE -- '--- Echoreap v[0-9.]+ +Unknown area')
    check "the reply of $name holds nothing else (no refusal)" test -z "$rest"
}

reply_checks 280 2 2:280/2 ANCIENT.LORE OLD.RADIO
reply_checks 100 5 1:100/5 ZONE1.TRAINS

# ---------------------------------------------------------------------------
echo "# the downlink's crashmail tosses the fanatics report into its area"

flo=$NODE/out/0118000a.flo
[ -f "$flo" ] || abort "no flow file for 2:280/10 in $NODE/out"
n=0
for p in $(tr -d '\r' <"$flo" | sed 's/^[#^~-]//'); do
    n=$((n + 1))
    copy_packet "$p" "$DOWN/in" "$(basename "$p")"
done
check "our crashmail packed the echomail for 2:280/10" test $n -ge 1
cm_run "downlink 2:280/10" "$DOWN" TOSS
check "crashmail at 2:280/10 tossed without complaint" cm_quiet 2:280/10 "$DOWN"

TOSSED=$(find_msg "$DOWN/fanatics" "EchoMail Fanatics" "Dead Areas Report")
if [ -n "$TOSSED" ] && [ "$(echo "$TOSSED" | wc -l)" -eq 1 ]; then
    ok "the fanatics report arrived in FANATICS at 2:280/10 ($(basename "$TOSSED"))"
    msg_lines "$TOSSED" | grep -v $'^\001' | sed 's/^/       | /'
    check "its first line after the kludge lines is the report's first line" \
        test "$(msg_lines "$TOSSED" | grep -v $'^\001' | head -n 1)" = \
        "These EchoMail conferences ceased flowing on 2:280/1"
    for l in "  ANCIENT.LORE feeding from 2:280/2" "  ZONE1.TRAINS feeding from 1:100/5" \
        "  OLD.RADIO feeding from 2:280/2" " * Origin: Echoreap test node (2:280/1)"; do
        check "the tossed fanatics report reads: '$l'" has_line "$TOSSED" "$l"
    done
    check "the tossed fanatics report holds no AREA: line" no_area_line "$TOSSED"
else
    fail "the fanatics report did not arrive in FANATICS at 2:280/10"
fi

# ---------------------------------------------------------------------------
echo "# a hub: ROBOT names the uplink's AreaFix, shared feeds go at both uplinks"

H=$T/hub
HFIDO=$H/c/fido
mkdir -p "$HFIDO"/netmail "$HFIDO"/echo/shared "$HFIDO"/echo/idle "$HFIDO"/echo/read
for a in shared idle; do
    printf 'stored echomail\r' >"$HFIDO/echo/$a/2.msg"
done
crlf >"$HFIDO/AreaFix.Ctl" <<'EOF'
ADDRESS 2:280/1
SYSOP Ina Sysop
NETMAIL C:\FIDO\NETMAIL
AREASFILE C:\FIDO\AREAS.BBS
FORWARD_LIST * UPLINK2.NA 2:280/2 SECRET
FORWARD_LIST * UPLINK3.NA 2:280/3 OTHER
EOF
crlf >"$HFIDO/Echoreap.Cfg" <<'EOF'
ROBOT 2:280/2 Area Manager
SHAREDFEEDS
PASSIVE 2:280/10
EOF
crlf >"$HFIDO/AREAS.BBS" <<'EOF'
C:\FIDO\NETMAIL ! Ina Sysop
#C:\FIDO\ECHO\SHARED SHARED.FEED 2:280/2 2:280/3
#C:\FIDO\ECHO\IDLE PASSIVE.ONLY 2:280/2 2:280/10
#C:\FIDO\ECHO\READ STILL.READ 2:280/3 2:280/11
EOF

HNODE=$H/cm/node
HUP2=$H/cm/up2
HUP3=$H/cm/up3
cm_system "$HNODE" 2:280/1 <<EOF
NODE 2:280/2 "" ""
NODE 2:280/3 "" ""
NETMAIL "NETMAIL" 2:280/1 MSG "$HFIDO/netmail"
EOF
# cm_uplink DIR AKA PASSWORD ROBOT AREA...: an uplink of 2:280/1 whose AreaFix
# answers ROBOT, feeding it the areas, each also read by the uplink's own
# downlink (net/99, write-only)
cm_uplink() {
    local d=$1 aka=$2 password=$3 robot=$4 area down=${2%/*}/99
    shift 4
    {
        printf 'NODE 2:280/1 "" ""\nAREAFIXINFO "%s" "A" "" ""\nNODE %s "" ""\n' "$password" "$down"
        printf 'NETMAIL "NETMAIL" %s MSG "%s"\n' "$aka" "$d/net"
        for area; do
            printf 'AREA "%s" %s\nEXPORT %%%s 2:280/1\nGROUP A\n' "$area" "$aka" "$down"
        done
    } | cm_system "$d" "$aka" "$robot"
}
cm_uplink "$HUP2" 2:280/2 SECRET "Area Manager" SHARED.FEED PASSIVE.ONLY
cm_uplink "$HUP3" 2:280/3 OTHER AreaFix SHARED.FEED STILL.READ

(cd "$HFIDO" && ECHOREAP_DRIVE_C=$H/c "$ECHOREAP" -I </dev/null >"$H/echoreap.out" 2>&1)
rc=$?
sed 's/^/       | /' "$H/echoreap.out"
check "echoreap at the hub ended with status 2 (it was $rc)" test $rc -eq 2
for l in "Deleting SHARED.FEED from 2:280/2" "Deleting SHARED.FEED from 2:280/3" \
    "Deleting PASSIVE.ONLY from 2:280/2" "2 areas removed"; do
    check "echoreap at the hub said: $l" grep -qxF "$l" "$H/echoreap.out"
done
kept=$(tr -d '\r' <"$HFIDO/AREAS.BBS" | awk 'NR > 1 { print $2 }' | tr '\n' ' ')
check "the hub's areas file keeps STILL.READ only (has: $kept)" test "$kept" = "STILL.READ "
check "the storage of the retired areas is gone" \
    test ! -e "$HFIDO/echo/shared" -a ! -e "$HFIDO/echo/idle" -a -d "$HFIDO/echo/read"
check "the request to 2:280/2 is addressed to Area Manager" \
    test -n "$(find_msg "$HFIDO/netmail" "Area Manager" SECRET 280/2)"
check "the request to 2:280/3 is addressed to AreaFix" \
    test -n "$(find_msg "$HFIDO/netmail" AreaFix OTHER 280/3)"

cm_run "hub" "$HNODE" SCAN
check "crashmail at the hub scanned without complaint" cm_quiet hub "$HNODE"
check "crashmail exported the request to Area Manager at 2:280/2" \
    grep -qF "from \"Echoreap\" to \"Area Manager\" at 2:280/2" "$HNODE/crashmail.log"
[ -f "$HNODE/out/01180002.out" ] || abort "no netmail packet for 2:280/2 in $HNODE/out"
[ -f "$HNODE/out/01180003.out" ] || abort "no netmail packet for 2:280/3 in $HNODE/out"
copy_packet "$HNODE/out/01180002.out" "$HUP2/in" 01180002.pkt
copy_packet "$HNODE/out/01180003.out" "$HUP3/in" 01180003.pkt
cm_run "uplink 2:280/2 of the hub" "$HUP2" TOSS
cm_run "uplink 2:280/3 of the hub" "$HUP3" TOSS

uplink_checks "2:280/2 (robot Area Manager)" "$HUP2" SECRET "SHARED.FEED 2:280/99
PASSIVE.ONLY 2:280/99" SHARED.FEED PASSIVE.ONLY
uplink_checks "2:280/3 (shared feed)" "$HUP3" OTHER "SHARED.FEED 2:280/99
STILL.READ 2:280/1 2:280/99" SHARED.FEED

finish
