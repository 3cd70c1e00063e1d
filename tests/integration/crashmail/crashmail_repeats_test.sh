#!/usr/bin/env bash
# Integration test: an area or a node that crashmail's configuration names
# twice is judged as crashmail reads it, and crashmail, reading the file
# after echoreap's run, still feeds every downlink of it.
#
#   bash crashmail_repeats_test.sh PATH-TO-ECHOREAP
#
# Our node 2:280/1 is fed by the uplink 2:280/2 (FORWARD_LIST, password
# SECRET). Its crashmail.prefs holds:
#   - the area TWICE in two records: "TWICE" exported to 2:280/2 and the
#     downlink 2:280/10, then "twice" exported to 2:280/2 alone. crashmail
#     goes by the first record, so 2:280/10 reads TWICE;
#   - the node 2:280/7 in two NODE lines, the first without flags, the
#     second with PASSIVE. crashmail goes by the first, so 2:280/7 is an
#     active downlink of SEVEN, which it reads with 2:280/2.
# echoreap (DAYS 0) retires neither; crashmail then tosses the uplink's mail
# in both areas and sends it on to 2:280/10 and 2:280/7.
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

checks_start crashmail_repeats

NODE=$T/node
mkdir -p "$NODE/netmail"

cm_system "$NODE" 2:280/1 <<EOF
NODE 2:280/2 "" ""
NODE 2:280/7 "" ""
NODE 2:280/10 "" ""
NODE 2:280/7 "" "" PASSIVE
NETMAIL "NETMAIL" 2:280/1 MSG "$NODE/netmail"
AREA "TWICE" 2:280/1
EXPORT %2:280/2 2:280/10
AREA "SEVEN" 2:280/1
EXPORT %2:280/2 2:280/7
AREA "twice" 2:280/1
EXPORT %2:280/2
AREA "GOES" 2:280/1
EXPORT %2:280/2
EOF

crlf >"$NODE/AreaFix.Ctl" <<EOF
ADDRESS 2:280/1
SYSOP Ina Sysop
NETMAIL $NODE/netmail
AREASFILE $NODE/crashmail.prefs
SYSTEMTYPE CRASHMAIL
FORWARD_LIST * UPLINK.NA 2:280/2 SECRET
EOF
crlf >"$NODE/Echoreap.Cfg" <<EOF
DAYS 0
LOCKFILE $NODE/crashmail.prefs.busy 0
EOF

cp "$NODE/crashmail.prefs" "$T/prefs.before"

# post DIR FROM TO TEXT [crashwrite arguments]: a packet from FROM to TO in
# DIR, with the one line TEXT
post() {
    local dir=$1 from=$2 to=$3
    echo "$4" >"$T/text"
    shift 4
    crashwrite DIR "$dir" FROMNAME "Some One" FROMADDR "$from" TOADDR "$to" TEXT "$T/text" "$@" \
        >/dev/null || abort "crashwrite failed"
}

# ---------------------------------------------------------------------------
echo "# echoreap leaves TWICE and SEVEN alone and retires GOES"

(cd "$NODE" && at_time "2026-12-21 03:00:00" "$ECHOREAP" </dev/null >"$T/echoreap.out" 2>&1)
rc=$?
sed 's/^/       | /' "$T/echoreap.out"
check "the run ended with status 2 (it was $rc)" test $rc -eq 2
second=$(grep -n '^NODE 2:280/7 .*PASSIVE' "$NODE/crashmail.prefs" | cut -d: -f1)
check "it warned of the second NODE line of 2:280/7, line $second" grep -qxF \
    "Warning: Ignoring line $second of $NODE/crashmail.prefs: a second NODE line for 2:280/7" \
    "$T/echoreap.out"
check "it warned of TWICE, as its first record spells it" grep -qxF \
    "Warning: TWICE stands in the areas file more than once; it is left alone" "$T/echoreap.out"
check "it retired GOES alone" test "$(grep -c '^Deleting ' "$T/echoreap.out")" -eq 1
check "... from 2:280/2" grep -qxF "Deleting GOES from 2:280/2" "$T/echoreap.out"

record=$'AREA "GOES" 2:280/1\nEXPORT %2:280/2\n'
before=$(cat "$T/prefs.before"; echo x)
expected=${before/"$record"/}
printf '%s' "${expected%x}" >"$T/prefs.expected"
check "crashmail.prefs lost the record of GOES and nothing else" \
    cmp "$T/prefs.expected" "$NODE/crashmail.prefs"
REQ=$(find_msg "$NODE/netmail" AreaFix SECRET 280/2)
[ -n "$REQ" ] && [ "$(echo "$REQ" | wc -l)" -eq 1 ] || abort "expected one AreaFix request, found '$REQ'"
check "the request reads -GOES and nothing else" \
    test "$(msg_lines "$REQ" | grep '^-[^-]')" = "-GOES"

# ---------------------------------------------------------------------------
echo "# crashmail reads the file and feeds both downlinks"

post "$NODE/in" 2:280/2 2:280/1 "twice text" AREA TWICE SUBJECT "to twice"
post "$NODE/in" 2:280/2 2:280/1 "seven text" AREA SEVEN SUBJECT "to seven"
cm_run "our node" "$NODE" TOSS
check "crashmail tossed without complaint" cm_quiet node "$NODE"
# sent_to FLO AREA: a packet the flow file FLO lists holds mail of AREA
sent_to() {
    local f
    [ -f "$1" ] || return 1
    while read -r f; do
        f=${f#[#^~-]}
        [ -f "$f" ] && grep -qaF "AREA:$2" "$f" && return 0
    done <"$1"
    return 1
}
check "crashmail sent the mail of TWICE to 2:280/10" sent_to "$NODE/out/0118000a.flo" TWICE
check "crashmail sent the mail of SEVEN to 2:280/7, an active downlink" \
    sent_to "$NODE/out/01180007.flo" SEVEN

finish
