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
