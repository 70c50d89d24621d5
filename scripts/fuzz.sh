#!/usr/bin/env bash
# Builds the depth-frame fuzz target with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer (build-fuzz), and runs it for a bounded time
# from the seed corpus in tests/robustness/corpus.
#
# usage: scripts/fuzz.sh [seconds [seed]]      (default 25 s, a fresh seed)
# The seed (1..4294967295; also from KZ_FUZZ_SEED) goes to libFuzzer's -seed
# and is printed, so that a run can be repeated with the same mutations.
# New inputs go to build-fuzz/fuzz-corpus (kept between runs); a failing input
# is saved as build-fuzz/fuzz-artifacts/crash-*, and the run exits non-zero.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-25}
seed=${2:-${KZ_FUZZ_SEED:-}}
if [ -z "$seed" ]; then
  # libFuzzer takes 0 for "choose one itself", and would not say which.
  seed=$(( $(od -An -N4 -tu4 /dev/urandom) % 4294967295 + 1 ))
fi
if ! [[ "$seed" =~ ^[0-9]{1,10}$ ]] || [ "$seed" -lt 1 ] || [ "$seed" -gt 4294967295 ]; then
  echo "fuzz.sh: the seed must be a whole number from 1 to 4294967295, not '$seed'" >&2
  exit 2
fi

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
echo "fuzz: seed $seed (again: scripts/fuzz.sh $seconds $seed)"
# Up to two frames long (1,228,800 bytes), at every length from the start, so
# that inputs longer than a frame come up as well as short ones.
"$build/tests/robustness/fuzz_depth" \
  -max_total_time="$seconds" \
  -seed="$seed" \
  -max_len=1228800 \
  -len_control=0 \
  -rss_limit_mb=2048 \
  -timeout=10 \
  -print_final_stats=1 \
  -artifact_prefix="$artifacts/" \
  "$corpus" tests/robustness/corpus
