#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench) and runs them, then prints the
# table of targets: each ratio of two figures measured side by side in this
# run, with its target and whether it is met.
#
# usage: scripts/bench.sh [extra Google Benchmark flags]
#   e.g. scripts/bench.sh --benchmark_filter=analysis
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

build=${KZ_BENCH_BUILD_DIR:-build-bench}
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kz_bench kz_frame_bench

rows=$(mktemp /tmp/kz-bench-rows-XXXXXX)
trap 'rm -f "$rows"' EXIT
flags=(--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2
       --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true "--kz_rows_out=$rows")

# Both programs drive the real ofxKinect over Debian's fakenect replay
# library, from recordings they write themselves; the build found the library
# (KZ_FAKENECT_LIBRARY).
fakenect=$(dirname "$(sed -n 's/^KZ_FAKENECT_LIBRARY:FILEPATH=//p' "$build/CMakeCache.txt")")
export LD_LIBRARY_PATH="$fakenect${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# Repetitions in random order, so that a change in machine load falls on both
# sides of a ratio alike; each ratio is of medians.
"$build/bench/kz_bench" "${flags[@]}" "$@"

# Whole frames through the application's library: a process of its own, since
# the replay plays once per process.
"$build/bench/kz_frame_bench" "${flags[@]}" "$@"

# Every target of both programs in one table.
echo
echo "== all targets"
printf '%-3s %-58s %10s %10s  %s\n' "#" "target" "measured" "target" "met"
sort -s -k1,1n "$rows"
missed=$(grep -c ' NO$' "$rows" || true)
unmeasured=$(grep -c 'not measured' "$rows" || true)
if [ "$missed" -eq 0 ]; then verdict=targets; else verdict="TARGETS MISSED"; fi
echo
echo "$verdict: $missed missed, $unmeasured not measured"
