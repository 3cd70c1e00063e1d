#!/usr/bin/env bash
# Integration test: echoreap on a Husky node, with hpt's fidoconfig as its
# areas file (SYSTEMTYPE HUSKY).
#
#   bash husky_test.sh PATH-TO-ECHOREAP CACHE
#
# hpt, tparser and txt2pkt are built from the archives beside this script
# into CACHE (once; see husky_build.sh). Two hpt systems are set up in a
# scratch directory:
#   our node   2:280/1   runs echoreap on its fidoconfig; the areas hpt
#                        creates go to the include areas.inc
#   uplink     2:280/2   feeds NEW.ECHO to us and to 2:280/99, AreaFix
#                        password SECRET
#
# The whole way:
#   - the uplink's echomail in NEW.ECHO reaches our hpt, which creates the
#     passthrough area in areas.inc with the uplink as its only link and
#     sends no request of its own;
#   - echoreap queues NEW.ECHO, and three days later retires it: its line
#     leaves areas.inc, every other byte of both files stays, the old
#     areas.inc is kept as areas.Bak; hpt's LockFile is the run's lock;
#   - tparser reads the result without an error and lists no NEW.ECHO;
#   - our `hpt pack` sends echoreap's request, the uplink's `hpt toss afix`
#     unlinks us.
#
# Set KEEP_SCRATCH=1 to keep the scratch directory after a passing run; it is
# always kept after a failure.

here=$(dirname "$(readlink -f "$0")")
. "$here/../../support/script_checks.sh"

if [ $# -ne 2 ]; then
    echo "usage: $0 PATH-TO-ECHOREAP CACHE" >&2
    exit 2
fi
echoreap_binary "$1"
need_command faketime faketime

checks_start husky

bin=$(bash "$here/husky_build.sh" "$2") || abort "could not build the Husky tosser"
HPT=$bin/hpt
TPARSER=$bin/tparser
TXT2PKT=$bin/txt2pkt

NODE=$T/node
UP=$T/up

# hpt_system DIR AKA: the directories and the head of a fidoconfig of an hpt
# system in DIR; the rest of the fidoconfig on stdin
hpt_system() {
    local d=$1 aka=$2 sub
    for sub in in protin localin tmpin out tmpout log dupes net bad dupe msg; do
        mkdir -p "$d/$sub"
    done
    {
        cat <<EOF
Address $aka
Sysop Sysop of $aka
MsgBaseDir $d/msg
Inbound $d/in
ProtInbound $d/protin
LocalInbound $d/localin
TempInbound $d/tmpin
Outbound $d/out
TempOutbound $d/tmpout
LogFileDir $d/log
DupeHistoryDir $d/dupes
NetmailArea NETMAIL $d/net -b msg
BadArea BAD $d/bad -b msg
DupeArea DUPE $d/dupe -b msg
EOF
        cat
    } >"$d/config"
}

# hpt_run NAME DIR ARGS...: hpt of that system; its output is kept
hpt_run() {
    local name=$1 d=$2 rc
    shift 2
    (cd "$d" && "$HPT" -c "$d/config" "$@" </dev/null >"$d/console.$1" 2>&1)
    rc=$?
    if [ $rc -ne 0 ]; then
        cat "$d/console.$1"
        abort "hpt $* at $name ended with status $rc"
    fi
}

# hpt_quiet DIR: the hpt log of that system holds no complaint and nothing
# went to the bad area
hpt_quiet() {
    local bad
    bad=$(grep -iE "error|can't|cannot|unable|wrong password|security violation" "$1/log/hpt.log")
    if [ -n "$bad" ]; then
        echo "$bad" | sed 's/^/       /'
        return 1
    fi
    [ -z "$(find "$1/bad" -type f -name '*.msg')" ]
}

# tparser_clean CONFIG: tparser reads the fidoconfig without an error
tparser_clean() {
    "$TPARSER" "$1" >"$T/tparser.out" 2>&1 && ! grep -qiE "^error|errors found" "$T/tparser.out"
}

# no_request_in DIR: no stored message in DIR is addressed to a robot
no_request_in() {
    local f to
    for f in "$1"/*.msg; do
        [ -f "$f" ] || continue
        to=$(dd if="$f" bs=1 skip=36 count=36 2>/dev/null | tr '\0' '\n' | head -n 1)
        case ${to,,} in areafix | areamgr | hpt) return 1 ;; esac
    done
    return 0
}

# echoreap_at TIME ARGS...: echoreap in our node's directory, the clock at TIME
echoreap_at() {
    local at=$1
    shift
    (cd "$NODE" && at_time "$at" "$ECHOREAP" "$@" </dev/null >"$T/echoreap.out" 2>&1)
}

# The uplink: NEW.ECHO goes to us and to 2:280/99.
hpt_system "$UP" 2:280/2 <<EOF
Link node
  Aka 2:280/1
  Password SECRET
Link other
  Aka 2:280/99
  Password OTHER
EchoArea NEW.ECHO passthrough 2:280/99 2:280/1
route direct noroute 2:280/*
EOF

# Our node: the uplink may create areas, which go to areas.inc; hpt's lock
# file is hpt.lck.
hpt_system "$NODE" 2:280/1 <<EOF
LockFile $NODE/hpt.lck
Link uplink
  Aka 2:280/2
  Password SECRET
  areafixAutoCreate on
  areafixAutoCreateFile $NODE/areas.inc
  areafixAutoCreateDefaults -pass
route direct noroute 2:280/*
EchoArea LOCAL.TALK $NODE/msg/local.talk -b msg 2:280/2
include $NODE/areas.inc
EOF
printf '# The areas hpt creates\n' >"$NODE/areas.inc"

crlf() { sed 's/$/\r/'; }
crlf >"$NODE/AreaFix.Ctl" <<EOF
% AreaFix control file of 2:280/1: hpt's fidoconfig is the areas file
ADDRESS 2:280/1
SYSOP Ina Sysop
NETMAIL $NODE/net
AREASFILE $NODE/config
SYSTEMTYPE HUSKY
FORWARD_LIST * UPLINK.NA 2:280/2 SECRET
EOF
crlf >"$NODE/Echoreap.Cfg" <<EOF
LOG $NODE/echoreap.log
EOF

check "tparser reads our fidoconfig" tparser_clean "$NODE/config"
check "tparser reads the uplink's fidoconfig" tparser_clean "$UP/config"

# ---------------------------------------------------------------------------
echo "# the uplink's echomail makes our hpt create NEW.ECHO"

echo "a line of text" >"$T/text"
"$TXT2PKT" -q -c "$UP/config" -xf 2:280/2 -xt 2:280/1 -af 2:280/2 -at 2:280/1 -nf "Some One" \
    -nt All -e NEW.ECHO -s first -o "the uplink" -p SECRET -d "$NODE/in" "$T/text" >/dev/null ||
    abort "txt2pkt failed"
hpt_run "our node" "$NODE" toss
check "our hpt created NEW.ECHO" grep -qF "area new.echo autocreated by 2:280/2" "$NODE/log/hpt.log"
check "hpt tossed without complaint" hpt_quiet "$NODE"
line=$(grep -i '^EchoArea new.echo ' "$NODE/areas.inc")
check "NEW.ECHO is a passthrough area in areas.inc with the uplink alone" \
    test "$line" = "EchoArea new.echo $NODE/msg/new.echo -pass 2:280/2"
# hpt's notice to the sysop is all it wrote: no request of its own.
check "hpt sent no request of its own" no_request_in "$NODE/net"
rm -f "$NODE"/net/*.msg
cp "$NODE/areas.inc" "$T/areas.before"
cp "$NODE/config" "$T/config.before"
sed 's/^/       | /' "$T/areas.before"

# ---------------------------------------------------------------------------
echo "# echoreap queues NEW.ECHO, then retires it three days later"

# A lock file that an hpt killed long ago left (its process is gone): the
# run takes hpt's LockFile over as its own lock and removes it at the end.
echo 999999 >"$NODE/hpt.lck"
echoreap_at "2026-12-21 03:00:00"
rc=$?
sed 's/^/       | /' "$T/echoreap.out"
check "the first run ended with status 0 (it was $rc)" test $rc -eq 0
check "it queued NEW.ECHO" grep -qxF "Adding NEW.ECHO to Kill que" "$T/echoreap.out"
check "it took hpt's lock file over" grep -qxF \
    "Warning: Took over $NODE/hpt.lck, left by process 999999, which has ended" "$T/echoreap.out"
check "and removed it at the end" test ! -e "$NODE/hpt.lck"
check "areas.inc is unchanged" cmp -s "$T/areas.before" "$NODE/areas.inc"

echoreap_at "2026-12-24 03:00:00"
rc=$?
sed 's/^/       | /' "$T/echoreap.out"
check "the second run ended with status 2 (it was $rc)" test $rc -eq 2
check "it retired NEW.ECHO" grep -qxF "Deleting NEW.ECHO from 2:280/2" "$T/echoreap.out"
check "it left no lock file behind" test ! -e "$NODE/hpt.lck"
grep -vxF "$line" "$T/areas.before" >"$T/areas.expected"
check "areas.inc lost the line of NEW.ECHO and nothing else" cmp "$T/areas.expected" "$NODE/areas.inc"
check "the file before is kept as areas.Bak" cmp -s "$T/areas.before" "$NODE/areas.Bak"
check "the main fidoconfig is unchanged" cmp -s "$T/config.before" "$NODE/config"
check "tparser reads the result without an error" tparser_clean "$NODE/config"
check "tparser no longer lists NEW.ECHO" sh -c "! grep -qi 'new.echo' '$T/tparser.out'"
check "tparser still lists LOCAL.TALK" grep -q '^LOCAL.TALK' "$T/tparser.out"

# ---------------------------------------------------------------------------
echo "# our hpt packs the request; the uplink's AreaFix unlinks us"

hpt_run "our node" "$NODE" pack
check "our hpt packed the request for the uplink" \
    grep -qF "Msg from 2:280/1 to 2:280/2 packed via 2:280/2" "$NODE/log/hpt.log"
PKT=$(ls "$NODE"/out/01180002.?ut 2>/dev/null | head -n 1)
[ -n "$PKT" ] || abort "no netmail packet for 2:280/2 in $NODE/out"
cp "$PKT" "$UP/in/00000001.pkt" || abort "cannot hand the packet over"
hpt_run "uplink" "$UP" toss afix
check "the uplink's AreaFix read the request" grep -qF "Process command: -NEW.ECHO" "$UP/log/hpt.log"
check "the uplink's AreaFix unlinked us" \
    grep -qF "areafix: 2:280/1 unlinked from area 'NEW.ECHO'" "$UP/log/hpt.log"
check "the uplink feeds NEW.ECHO to 2:280/99 alone now" \
    test "$(grep -i '^EchoArea NEW.ECHO' "$UP/config")" = "EchoArea NEW.ECHO passthrough 2:280/99"
check "hpt at the uplink worked without complaint" hpt_quiet "$UP"

finish
