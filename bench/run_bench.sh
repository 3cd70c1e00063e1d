#!/usr/bin/env bash
# One command for the scaling benchmark: builds echoreap (Release, own build
# directory), installs the tools it needs, generates the node trees, times the
# runs against the copy-and-sync floor, counts their system calls and writes
# results.csv, results.md and scaling.svg into bench/.
#
#   bench/run_bench.sh                 # everything
#   bench/run_bench.sh --quick         # every count / 100, results in
#                                      # BENCH_WORK/quick/ (a check, not a
#                                      # measurement)
#   bench/run_bench.sh --floor-only    # only the dd/listing floors
#   bench/run_bench.sh --reps 9 --cases lines-1M,queue-100k
#
# Environment: ECHOREAP=<binary> skips the build; BUILD_DIR (default
# build-bench in the project); BENCH_WORK (default /var/tmp/echoreap-bench,
# must be a real disk, not tmpfs, and holds about 1.2 GB of trees).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
work=${BENCH_WORK:-/var/tmp/echoreap-bench}

floor_only=no
out=$here
for arg in "$@"; do
  [ "$arg" = "--floor-only" ] && floor_only=yes
  [ "$arg" = "--quick" ] && out=$work/quick
done

missing=()
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
command -v python3 >/dev/null || missing+=(python3)
[ -x /usr/bin/time ] || missing+=(time)
command -v strace >/dev/null || missing+=(strace)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing ${missing[*]}" >&2
  apt-get install -y "${missing[@]}" >/dev/null
fi

args=()
if [ "$floor_only" = no ]; then
  if [ -z "${ECHOREAP:-}" ]; then
    build=${BUILD_DIR:-$root/build-bench}
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j2 --target echoreap >/dev/null
    ECHOREAP=$build/echoreap
  fi
  [ -x "$ECHOREAP" ] || { echo "no echoreap binary at $ECHOREAP" >&2; exit 1; }
  args+=(--echoreap "$ECHOREAP")
fi

mkdir -p "$work"
status=0
python3 "$here/bench.py" --work "$work" "${args[@]}" "$@" || status=$?
if [ "$floor_only" = no ] && [ -s "$out/results.csv" ]; then
  # The plot needs the series of every panel; a run of some cases only
  # gets none.
  if gnuplot -e "csv='$out/results.csv'; out='$work/scaling.svg.new'" "$here/scaling.gp" \
      2>"$work/gnuplot.err"; then
    mv "$work/scaling.svg.new" "$out/scaling.svg"
    echo "wrote $out/results.csv, $out/results.md, $out/scaling.svg" >&2
  else
    echo "wrote $out/results.csv, $out/results.md; no plot (see $work/gnuplot.err)" >&2
  fi
fi
exit $status
