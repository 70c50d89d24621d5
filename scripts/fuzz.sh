#!/usr/bin/env bash
# Builds the depth-frame fuzz target with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer (build-fuzz), and runs it for a bounded time
# from the seed corpus in tests/robustness/corpus.
#
# usage: scripts/fuzz.sh [seconds]      (default 25)
# New inputs go to build-fuzz/fuzz-corpus (kept between runs); a failing input
# is saved as build-fuzz/fuzz-artifacts/crash-*, and the run exits non-zero.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-25}

bash scripts/install-deps.sh

build=${KZ_FUZZ_BUILD_DIR:-build-fuzz}
# The fuzz preset: everything the target links is instrumented too, so that an
# access past the end of a frame inside the conversion or the analysis is
# caught where it is.
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_depth

corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"
# One seed longer than a frame, too big to keep in the repository: mutations
# alone seldom grow an input that far.
if [ ! -e "$corpus/longer-than-a-frame" ]; then
  head -c 700001 /dev/urandom >"$corpus/longer-than-a-frame"
fi
# Up to two frames long (1,228,800 bytes), at every length from the start, so
# that inputs longer than a frame come up as well as short ones.
"$build/tests/robustness/fuzz_depth" \
  -max_total_time="$seconds" \
  -max_len=1228800 \
  -len_control=0 \
  -rss_limit_mb=2048 \
  -timeout=10 \
  -print_final_stats=1 \
  -artifact_prefix="$artifacts/" \
  "$corpus" tests/robustness/corpus
