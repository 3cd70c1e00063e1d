#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, the program's library built the same way with
# clang) and runs each for a bounded time, several at once. A crash, a
# sanitizer report, a broken property or a hang fails the run; the input
# that did it is kept and named.
#
#   bash fuzz/run.sh [SECONDS-PER-TARGET]     (default 20)
#
# ECHOREAP_FUZZ_BUILD names the build directory (default build-fuzz). The
# seed corpus in fuzz/corpus/<target>/ is only read; what the fuzzer adds
# goes to a scratch directory.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$(pwd)
seconds=${1:-${ECHOREAP_FUZZ_SECONDS:-20}}
build=${ECHOREAP_FUZZ_BUILD:-build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)
targets=(line_reader keyword_line control_file settings_file queue_file areas_line text_to_number
         parse_address crashmail_config husky_config)

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (Debian: clang, libclang-rt-14-dev)" >&2
  exit 1
fi
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
cmake --build "$build" -j "$jobs" >/dev/null || { cmake --build "$build" -j 1; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/echoreap-fuzz-run.XXXXXX")
# The targets work in files; on a memory file system their syncs cost
# nothing.
scratch=$(mktemp -d /dev/shm/echoreap-fuzz.XXXXXX 2>/dev/null || mktemp -d "$work/scratch.XXXXXX")

run_target() {
  local t=$1 dict=()
  case $t in control_file|settings_file|keyword_line) dict=(-dict="$root/fuzz/keywords.dict") ;; esac
  mkdir -p "$work/corpus-$t"
  TMPDIR=$scratch "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$t-" "${dict[@]}" \
    "$work/corpus-$t" "$root/fuzz/corpus/$t" >"$work/$t.log" 2>&1
  echo $? >"$work/$t.status"
}

echo "== fuzzing ${#targets[@]} targets, $seconds s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait

failed=0
for t in "${targets[@]}"; do
  status=$(cat "$work/$t.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
  if [ "$status" = 0 ]; then
    printf '  %-16s clean after %s runs\n' "$t" "${runs:-?}"
  else
    failed=$((failed + 1))
    printf '  %-16s FAILED (status %s); its log:\n' "$t" "$status"
    grep -v '^#\|^INFO\|NEW_FUNC' "$work/$t.log" | tail -n 40 | sed 's/^/    /'
    ls "$work/$t-"* 2>/dev/null | sed 's/^/    input kept: /'
  fi
done
rm -rf "$scratch"
if [ "$failed" -ne 0 ]; then
  echo "fuzz: $failed of ${#targets[@]} targets found a fault; logs and inputs in $work"
  exit 1
fi
rm -rf "$work"
echo "fuzz: all ${#targets[@]} targets ran clean"
