#!/usr/bin/env bash
# Integration test: echoreap on a crashmail node, with crashmail's own
# configuration as its areas file (SYSTEMTYPE CRASHMAIL).
#
#   bash crashmail_prefs_test.sh PATH-TO-ECHOREAP
#
# Three crashmail systems are set up in a scratch directory:
#   our node   2:280/1   runs echoreap on its crashmail.prefs
#   uplink     2:280/2   feeds NEW.ECHO, AreaFix password SECRET
#   downlink   2:280/10  reads NEW.ECHO for a while, AreaFix password DOWNPW
#
# The whole way:
#   - the uplink's echomail in NEW.ECHO reaches our crashmail, which adds the
#     passthrough area to its configuration by itself;
#   - the downlink subscribes and leaves again through our AreaFix: the area
#     is left with its feed alone;
#   - echoreap queues NEW.ECHO, and three days later retires it: its record
#     leaves crashmail.prefs, every other byte stays, the old file is kept
#     as crashmail.prefs.Bak;
#   - our crashmail SCAN exports the request, the uplink's AreaFix unlinks us;
#   - our crashmail, reading the rewritten configuration, no longer knows
#     NEW.ECHO: new mail for it goes the auto-add way again.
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
need_command faketime faketime

checks_start crashmail_prefs

NODE=$T/cm/node
UP=$T/cm/up
DOWN=$T/cm/down
C=$T/c
FIDO=$C/fido
mkdir -p "$FIDO"/netmail

# Our crashmail: the uplink may add areas, the downlink may subscribe to
# those of group A. AREAFIXREMOVE is off: an area whose last downlink
# leaves stays in the configuration with its feed alone.
cm_system "$NODE" 2:280/1 <<EOF
NODE 2:280/2 "" "" AUTOADD
DEFAULTGROUP A
NODE 2:280/10 "" ""
AREAFIXINFO "DOWNPW" "A" "" ""
; our netmail area: echoreap writes its requests here
NETMAIL "NETMAIL" 2:280/1 MSG "$FIDO/netmail"
AREA "LOCAL.TALK" 2:280/1
EXPORT %2:280/2 2:280/10
GROUP A
EOF

cm_system "$UP" 2:280/2 <<EOF
NODE 2:280/1 "" ""
AREAFIXINFO "SECRET" "A" "" ""
NODE 2:280/99 "" ""
NETMAIL "NETMAIL" 2:280/2 MSG "$UP/net"
AREA "NEW.ECHO" 2:280/2
EXPORT %2:280/99 2:280/1
GROUP A
EOF

cm_system "$DOWN" 2:280/10 <<EOF
NODE 2:280/1 "" ""
NETMAIL "NETMAIL" 2:280/10 MSG "$DOWN/net"
EOF

crlf >"$FIDO/AreaFix.Ctl" <<EOF
% AreaFix control file of 2:280/1: crashmail's configuration is the areas file
ADDRESS 2:280/1
SYSOP Ina Sysop
NETMAIL C:\\FIDO\\NETMAIL
AREASFILE $NODE/crashmail.prefs
SYSTEMTYPE CRASHMAIL
FORWARD_LIST * UPLINK.NA 2:280/2 SECRET
EOF
crlf >"$FIDO/Echoreap.Cfg" <<EOF
LOG C:\\FIDO\\ECHOREAP.LOG
LOCKFILE $NODE/crashmail.prefs.busy 0
EOF

# post DIR FROM TO TEXT [crashwrite arguments]: a packet from FROM to TO in
# DIR, with the one line TEXT
post() {
    local dir=$1 from=$2 to=$3
    echo "$4" >"$T/text"
    shift 4
    crashwrite DIR "$dir" FROMNAME "Some One" FROMADDR "$from" TOADDR "$to" TEXT "$T/text" "$@" \
        >/dev/null || abort "crashwrite failed"
}
# new_echo_links: the links of NEW.ECHO in our crashmail's configuration
new_echo_links() { area_links "$NODE/crashmail.prefs" | grep '^NEW.ECHO '; }
# areafix_from_downlink LINE: the downlink's AreaFix request, tossed at our node
areafix_from_downlink() {
    post "$NODE/in" 2:280/10 2:280/1 "$1" TONAME AreaFix SUBJECT DOWNPW
    cm_run "our node" "$NODE" TOSS
}
# echoreap_at TIME ARGS...: echoreap in our node's directory, the clock at TIME
echoreap_at() {
    local at=$1
    shift
    (cd "$FIDO" && ECHOREAP_DRIVE_C=$C at_time "$at" "$ECHOREAP" "$@" </dev/null \
        >"$T/echoreap.out" 2>&1)
}

# ---------------------------------------------------------------------------
echo "# the uplink's echomail makes our crashmail add NEW.ECHO; the downlink comes and goes"

post "$NODE/in" 2:280/2 2:280/1 "a line of text" AREA NEW.ECHO SUBJECT "first" ORIGIN "the uplink"
cm_run "our node" "$NODE" TOSS
check "our crashmail added NEW.ECHO by itself" \
    grep -qF "Unknown area NEW.ECHO -- auto-adding" "$NODE/crashmail.log"
check "NEW.ECHO is a passthrough area fed by 2:280/2" test "$(new_echo_links)" = "NEW.ECHO 2:280/2"

areafix_from_downlink "+NEW.ECHO"
check "the downlink subscribed to NEW.ECHO" test "$(new_echo_links)" = "NEW.ECHO 2:280/10 2:280/2"
areafix_from_downlink "-NEW.ECHO"
check "the downlink left NEW.ECHO; only its feed is left" test "$(new_echo_links)" = "NEW.ECHO 2:280/2"
check "crashmail at our node worked without complaint" cm_quiet node "$NODE"
rm -f "$FIDO"/netmail/*.msg  # the AreaFix answers to the downlink
cp "$NODE/crashmail.prefs" "$T/prefs.before"
sed 's/^/       | /' "$T/prefs.before"

# The record of NEW.ECHO as crashmail wrote it: the area line, its EXPORT
# line with the feed, the GROUP line of its default group.
record=$'AREA "NEW.ECHO" 2:280/1.0\nEXPORT %2:280/2.0\nGROUP A\n'
check "crashmail wrote the record of NEW.ECHO as expected" \
    grep -qzF -- "$record" "$T/prefs.before"

# ---------------------------------------------------------------------------
echo "# echoreap queues NEW.ECHO, then retires it three days later"

echoreap_at "2026-12-21 03:00:00"
rc=$?
sed 's/^/       | /' "$T/echoreap.out"
check "the first run ended with status 0 (it was $rc)" test $rc -eq 0
check "it queued NEW.ECHO" grep -qxF "Adding NEW.ECHO to Kill que" "$T/echoreap.out"
check "crashmail.prefs is unchanged" cmp -s "$T/prefs.before" "$NODE/crashmail.prefs"

echoreap_at "2026-12-24 03:00:00"
rc=$?
sed 's/^/       | /' "$T/echoreap.out"
check "the second run ended with status 2 (it was $rc)" test $rc -eq 2
check "it retired NEW.ECHO" grep -qxF "Deleting NEW.ECHO from 2:280/2" "$T/echoreap.out"
check "it removed its crashmail.prefs.busy" test ! -e "$NODE/crashmail.prefs.busy"

# The expected file: the one before, without the three lines of the record.
before=$(cat "$T/prefs.before"; echo x)
expected=${before/"$record"/}
printf '%s' "${expected%x}" >"$T/prefs.expected"
check "crashmail.prefs lost the record of NEW.ECHO and nothing else" \
    cmp "$T/prefs.expected" "$NODE/crashmail.prefs"
check "the file before is kept as crashmail.prefs.Bak" \
    cmp -s "$T/prefs.before" "$NODE/crashmail.prefs.Bak"

REQ=$(find_msg "$FIDO/netmail" AreaFix SECRET 280/2)
[ -n "$REQ" ] && [ "$(echo "$REQ" | wc -l)" -eq 1 ] || abort "expected one AreaFix request, found '$REQ'"
check "the request reads -NEW.ECHO" has_line "$REQ" "-NEW.ECHO"

# ---------------------------------------------------------------------------
echo "# our crashmail exports the request; the uplink's AreaFix unlinks us"

cm_run "our node" "$NODE" SCAN
check "our crashmail read the rewritten configuration and exported the request" \
    grep -qF "from \"Echoreap\" to \"AreaFix\" at 2:280/2" "$NODE/crashmail.log"
PKT=$NODE/out/01180002.out
[ -f "$PKT" ] || abort "no netmail packet for 2:280/2 in $NODE/out"
copy_packet "$PKT" "$UP/in" 01180002.pkt
cm_run "uplink" "$UP" TOSS
check "crashmail at the uplink tossed without complaint" cm_quiet uplink "$UP"
check "the uplink's AreaFix detached 2:280/1 from NEW.ECHO" \
    grep -qF "AreaFix: Detached from NEW.ECHO" "$UP/crashmail.log"
check "the uplink feeds NEW.ECHO to 2:280/99 alone now" \
    test "$(area_links "$UP/crashmail.prefs")" = "NEW.ECHO 2:280/99"

# ---------------------------------------------------------------------------
echo "# our crashmail no longer knows NEW.ECHO"

check "crashexport lists no NEW.ECHO" \
    sh -c "crashexport '$NODE/crashmail.prefs' '$T/areas.out' AREASBBS && ! grep -q NEW.ECHO '$T/areas.out'"
post "$NODE/in" 2:280/2 2:280/1 "a line of text" AREA NEW.ECHO SUBJECT "late" ORIGIN "the uplink"
cm_run "our node" "$NODE" TOSS
check "mail for NEW.ECHO found no area and took the auto-add way again" \
    test "$(grep -cF "Unknown area NEW.ECHO -- auto-adding" "$NODE/crashmail.log")" -eq 2
check "LOCAL.TALK is still there with both its links" \
    test "$(area_links "$NODE/crashmail.prefs" | grep '^LOCAL.TALK ')" = "LOCAL.TALK 2:280/10 2:280/2"

finish
