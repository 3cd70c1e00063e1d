# Shared pieces of the shell test suites: the program under test, Debian
# packages installed when missing, and counting checks. Source it with
#   . "$(dirname "$0")/../support/script_checks.sh"
set -u
LC_ALL=C
export LC_ALL

# echoreap_binary PATH: sets ECHOREAP to the program under test, or stops.
echoreap_binary() {
    ECHOREAP=$(readlink -f "$1")
    if [ ! -x "$ECHOREAP" ]; then
        echo "FAIL: echoreap binary not found or not executable: $1" >&2
        exit 1
    fi
}

# need_command COMMAND PACKAGE: installs the Debian package when the command
# is missing, or stops.
need_command() {
    command -v "$1" >/dev/null 2>&1 && return 0
    echo "$1 is missing; installing the Debian package $2"
    export DEBIAN_FRONTEND=noninteractive
    local log="/tmp/$2-install.$$.log"
    if ! (apt-get update && apt-get install -y "$2") </dev/null >"$log" 2>&1; then
        cat "$log" >&2
        echo "FAIL: could not install $2" >&2
        exit 1
    fi
    rm -f "$log"
}

# at_time TIME COMMAND...: runs the command with the clock at TIME
# ("2026-12-21 03:00:00"), libfaketime loaded with LD_PRELOAD (not through
# the faketime wrapper, whose semaphores in /dev/shm collide with stale ones
# on a shared machine). The multi-threaded library: the program has threads
# beside the run. A sanitizer build's runtime must be told that a preload
# before it is fine.
at_time() {
    local at=$1 dir lib=""
    shift
    for dir in /usr/lib/*/faketime /usr/lib/faketime /usr/lib64/faketime /usr/local/lib/faketime; do
        [ -e "$dir/libfaketimeMT.so.1" ] && { lib=$dir/libfaketimeMT.so.1; break; }
    done
    if [ -z "$lib" ]; then
        echo "FAIL: libfaketime is missing (Debian package faketime)" >&2
        return 127
    fi
    LD_PRELOAD=$lib FAKETIME="@$at" ASAN_OPTIONS=verify_asan_link_order=0 "$@"
}

# checks_start NAME: a scratch directory T and the counters of suite NAME.
checks_start() {
    SUITE=$1
    T=$(mktemp -d "${TMPDIR:-/tmp}/echoreap-$1.XXXXXX") || exit 1
    PASSED=0
    FAILED=0
}

# finish: the closing count line; the scratch directory goes unless a check
# failed or KEEP_SCRATCH=1 asks to keep it.
finish() {
    echo "$SUITE: $PASSED passed, $FAILED failed"
    if [ "$FAILED" -ne 0 ]; then
        echo "scratch directory kept: $T"
        exit 1
    fi
    if [ "${KEEP_SCRATCH:-0}" = 1 ]; then
        echo "scratch directory kept: $T"
    else
        rm -rf "$T"
    fi
    exit 0
}

ok()   { PASSED=$((PASSED + 1)); echo "ok   - $*"; }
fail() { FAILED=$((FAILED + 1)); echo "FAIL - $*"; }
# check DESCRIPTION COMMAND...: one check, passed when the command succeeds
check() { local what=$1; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }
# abort DESCRIPTION: a step without which the later checks mean nothing
abort() { fail "$*"; finish; }
