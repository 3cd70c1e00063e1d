#!/usr/bin/env bash
# Build test: the sources configure and build on a machine without
# GoogleTest (the tests are then left out, with a message), while a
# configuration that asks for the tests still requires it.
#
#   bash without_googletest.sh SOURCE-DIR
#
# CMAKE_DISABLE_FIND_PACKAGE_GTest makes GoogleTest look missing. The
# program itself is built in a scratch tree only by the first check, the
# way the README's Building section builds it.

. "$(dirname "$(readlink -f "$0")")/../support/script_checks.sh"

if [ $# -ne 1 ]; then
    echo "usage: $0 SOURCE-DIR" >&2
    exit 2
fi
SOURCE=$(readlink -f "$1")
checks_start build

# The README's commands, with GoogleTest out of sight.
if cmake -S "$SOURCE" -B "$T/plain" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$T/plain.log" 2>&1; then
    ok "configures without GoogleTest"
else
    fail "configures without GoogleTest: $(tail -n 5 "$T/plain.log")"
fi
check "says that the tests are not built" \
    grep -q "GoogleTest not found: building echoreap without its tests" "$T/plain.log"
if cmake --build "$T/plain" -j 2 >"$T/build.log" 2>&1 && [ -x "$T/plain/echoreap" ]; then
    ok "builds the program"
else
    fail "builds the program: $(tail -n 5 "$T/build.log")"
fi
check "builds no test program" test ! -e "$T/plain/tests/echoreap_tests"

# The test command's configuration stops without GoogleTest.
if cmake -S "$SOURCE" -B "$T/tests" -DECHOREAP_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        >"$T/tests.log" 2>&1; then
    fail "ECHOREAP_TESTS=ON configures without GoogleTest"
else
    ok "ECHOREAP_TESTS=ON requires GoogleTest"
fi
check "names what is missing" grep -q "GTest" "$T/tests.log"

finish
