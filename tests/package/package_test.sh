#!/usr/bin/env bash
# Package test: the Debian package that cpack builds passes lintian without
# an error, and installs a program and a manual page that work from wherever
# the package puts them.
#
#   bash package_test.sh BUILD-DIR SOURCE-DIR [CPACK]
#
# BUILD-DIR is a configured and built tree; CPACK the cpack to use (default:
# the one on PATH). The package is built into a scratch directory, unpacked
# with dpkg -x into a scratch root, and the program is run from there: with
# -? and on a tiny node whose configuration uses a drive letter, once as a
# dry run and once for real. lintian checks the package (any "E:" line
# fails); the manual page is checked with groff and man when they are there.
#
# Set KEEP_SCRATCH=1 to keep the scratch directory after a passing run; it is
# always kept after a failure.

. "$(dirname "$(readlink -f "$0")")/../support/script_checks.sh"

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 BUILD-DIR SOURCE-DIR [CPACK]" >&2
    exit 2
fi
BUILD=$(readlink -f "$1")
SOURCE=$(readlink -f "$2")
CPACK=${3:-cpack}

checks_start package

command -v dpkg-deb >/dev/null 2>&1 || abort "dpkg-deb is missing (Debian package dpkg)"
command -v lintian >/dev/null 2>&1 ||
    abort "lintian is missing (Debian package lintian; bash scripts/test installs it)"
command -v "$CPACK" >/dev/null 2>&1 || abort "cpack not found: $CPACK"
[ -f "$BUILD/CPackConfig.cmake" ] || abort "$BUILD holds no CPackConfig.cmake (not configured?)"

# crlf: text from stdin with CR LF line ends, as the node's files are kept
crlf() { sed 's/$/\r/'; }
# tree_state DIR: every entry under DIR with its type, mode and contents hash
tree_state() {
    (cd "$1" && find . -printf '%y %m %p\n' | sort &&
        find . -type f -print0 | sort -z | xargs -0 -r md5sum)
}

# ---------------------------------------------------------------------------
echo "# cpack builds the Debian package"

(cd "$BUILD" && "$CPACK" -G DEB -B "$T/out" </dev/null >"$T/cpack.log" 2>&1)
rc=$?
if [ $rc -ne 0 ]; then
    sed 's/^/       | /' "$T/cpack.log"
    abort "cpack -G DEB ended with status $rc"
fi
debs=$(find "$T/out" -maxdepth 1 -name '*.deb')
[ "$(echo "$debs" | grep -c .)" -eq 1 ] || abort "expected one .deb in $T/out, found: '$debs'"
DEB=$debs
ok "cpack built $(basename "$DEB")"

field() { dpkg-deb -f "$DEB" "$1"; }
version=$(sed -n 's/^project(echoreap VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")
check "the package is named echoreap" test "$(field Package)" = echoreap
check "its version is the project's ($version)" test -n "$version" -a "$(field Version)" = "$version"
maintainer=$(field Maintainer)
check "its maintainer is a name and an e-mail address ($maintainer)" \
    eval 'echo "$maintainer" | grep -qE "^[^<>]*[^ <>] <[^<> @]+@[^<> @]+\.[^<> @]+>$"'
depends=$(field Depends)
check "it depends on libc6 and libstdc++6 (Depends: $depends)" \
    eval 'echo "$depends" | grep -qE "(^|, )libc6( |,|$)" && echo "$depends" | grep -qE "(^|, )libstdc\+\+6( |,|$)"'
check "it has a description" test -n "$(field Description)"
outside=$(dpkg-deb -c "$DEB" | awk '{ print $6 }' | grep -vE '^\./(usr(/.*)?)?$')
check "every file it installs lies under /usr${outside:+ (not: $outside)}" test -z "$outside"

# ---------------------------------------------------------------------------
echo "# lintian finds no error in it"

lintian "$DEB" >"$T/lintian.out" 2>"$T/lintian.err"
rc=$?
sed 's/^/       | /' "$T/lintian.out"
check "lintian ran (status $rc)" test $rc -eq 0 -o $rc -eq 1 -a -s "$T/lintian.out"
check "lintian reports no error (E: line)" eval '! grep -q "^E: " "$T/lintian.out"'

# ---------------------------------------------------------------------------
echo "# dpkg -x unpacks it into a scratch root"

ROOT=$T/root
dpkg -x "$DEB" "$ROOT" 2>"$T/dpkg.log" || { cat "$T/dpkg.log"; abort "dpkg -x failed"; }
PROG=$ROOT/usr/bin/echoreap
[ -x "$PROG" ] || abort "usr/bin/echoreap is missing or not executable"
ok "usr/bin/echoreap is there and executable"

PAGE=$ROOT/usr/share/man/man1/echoreap.1.gz
[ -f "$PAGE" ] || abort "usr/share/man/man1/echoreap.1.gz is missing"
ok "the manual page is there, compressed (${PAGE#"$ROOT"/})"
page_text() { gzip -dc "$PAGE"; }
check "the installed page is docs/echoreap.1" cmp -s <(page_text) "$SOURCE/docs/echoreap.1"
DOC=$ROOT/usr/share/doc/echoreap
check "the copyright file is there" test -s "$DOC/copyright"
check "the changelog is there, compressed, and names version $version" \
    eval 'gzip -dc "$DOC/changelog.gz" | head -n 1 | grep -q "^echoreap ($version) "'

# ---------------------------------------------------------------------------
echo "# the unpacked program answers -?"

(cd "$T" && "$PROG" -? </dev/null >"$T/help.out" 2>&1)
rc=$?
check "echoreap -? ended with status 0 (got $rc)" test $rc -eq 0
help_lines='Command Options:

-Aareas.bbs - force an alternate areas file
-Lfilename  - Logging filespec (IE: -L\Logs\Echoreap.Log)
-Dn - Set number of days to wait before deleting dead echos, or
-I  - Delete them immediately
-B  - Debugging mode, lots of useless stuff
-N  - Dry run: show what would be done, change nothing
-Q  - List the queue: what goes when, change nothing'
check "the banner starts with an empty line and Echoreap v$version" \
    test "$(head -n 2 "$T/help.out")" = $'\n'"Echoreap v$version; delete unused echo areas, by the Echoreap developers"
check "the help text closes the output" \
    test "$(tail -n 9 "$T/help.out")" = "$help_lines"

# ---------------------------------------------------------------------------
echo "# the unpacked program runs a tiny node (drive C: is the scratch directory)"

C=$T/node
FIDO=$C/fido
mkdir -p "$FIDO/netmail" "$FIDO/echo/old" "$FIDO/echo/busy"
printf 'stored echomail\r' >"$FIDO/echo/old/2.msg"
printf 'stored echomail\r' >"$FIDO/echo/busy/2.msg"
crlf >"$FIDO/AreaFix.Ctl" <<'EOF'
% our node
ADDRESS 2:280/1
SYSOP Ina Sysop
NETMAIL C:\FIDO\NETMAIL
AREASFILE C:\FIDO\AREAS.BBS
FORWARD_LIST * UPLINK.NA 2:280/2 SECRET
EOF
crlf >"$FIDO/AREAS.BBS" <<'EOF'
C:\FIDO\NETMAIL ! Ina Sysop
#C:\FIDO\ECHO\OLD OLD.ECHO 2:280/2
#C:\FIDO\ECHO\BUSY BUSY.ECHO 2:280/2 2:280/10
EOF
cp "$FIDO/AREAS.BBS" "$T/areas.orig"

# run_node ARGS...: echoreap from the node's directory; sets rc, output in $T/run.out
run_node() {
    (cd "$FIDO" && ECHOREAP_DRIVE_C=$C TZ=UTC "$PROG" "$@" </dev/null >"$T/run.out" 2>&1)
    rc=$?
}

before=$(tree_state "$C")
run_node -N -I
check "a dry run (-N -I) ends with status 2, as the real run will (got $rc)" test $rc -eq 2
check "the dry run says so first" test "$(head -n 1 "$T/run.out")" = "Dry run: nothing will be changed"
check "the dry run changed nothing under the node" test "$(tree_state "$C")" = "$before"

run_node -I
sed 's/^/       | /' "$T/run.out"
check "the real run (-I) ends with status 2: one area removed (got $rc)" test $rc -eq 2
check "the console reports the retirement" grep -qxF "Deleting OLD.ECHO from 2:280/2" "$T/run.out"
check "the areas file lost OLD.ECHO only" \
    test "$(tr -d '\r' <"$FIDO/AREAS.BBS")" = "$(tr -d '\r' <"$T/areas.orig" | grep -v OLD.ECHO)"
check "the old areas file is kept as AREAS.Bak" cmp -s "$FIDO/AREAS.Bak" "$T/areas.orig"
check "the storage of OLD.ECHO is gone" test ! -e "$FIDO/echo/old"
check "the storage of BUSY.ECHO stays" test -f "$FIDO/echo/busy/2.msg"
msgs=$(cd "$FIDO/netmail" && ls | tr '\n' ' ')
check "the netmail directory holds the SysOp report 2.msg and the request 3.msg (has: $msgs)" \
    test "$msgs" = "2.msg 3.msg "
REQ=$FIDO/netmail/3.msg
msg_field() { dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr '\0' '\n' | head -n 1; }
check "the request goes to AreaFix with the password SECRET as subject" \
    test "$(msg_field "$REQ" 36 36)|$(msg_field "$REQ" 72 72)" = "AreaFix|SECRET"
check "the request asks for -OLD.ECHO" \
    eval 'tail -c +191 "$REQ" | tr "\r" "\n" | grep -qxF -- -OLD.ECHO'
check "the request is readable by its owner only (mode $(stat -c %a "$REQ"))" \
    test "$(stat -c %a "$REQ")" = 600

# ---------------------------------------------------------------------------
echo "# the manual page"

if command -v groff >/dev/null 2>&1; then
    groff -man -Tutf8 -ww -z <(page_text) >"$T/groff.out" 2>&1
    rc=$?
    sed 's/^/       | /' "$T/groff.out"
    check "groff formats the page without a warning" test $rc -eq 0 -a ! -s "$T/groff.out"
else
    echo "skip - groff is not installed"
fi
if command -v man >/dev/null 2>&1; then
    MANWIDTH=200 man -l "$PAGE" 2>/dev/null | col -b >"$T/man.txt"
    check "man -l shows the page with its name line" grep -qE '^ +echoreap - ' "$T/man.txt"
    # Every option that the program's help names has its own entry.
    for opt in '-?' $(sed -n 's/^\(-[A-Z]\).*/\1/p' "$T/help.out"); do
        check "the page describes the option $opt" \
            awk -v o="       $opt" 'index($0, o) == 1 { f = 1 } END { exit !f }' "$T/man.txt"
    done
    for section in SYNOPSIS OPTIONS ENVIRONMENT "EXIT STATUS" "LOG FORMAT" EXAMPLES; do
        check "the page has the section $section" grep -qx "$section" "$T/man.txt"
    done
else
    echo "skip - man is not installed"
fi

finish
