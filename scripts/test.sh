#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite in a normal
# build, again under AddressSanitizer (leak checking on) with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, with a short fuzz run
# between.
# Any failure or sanitizer report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc)

# Each suite is a preset of CMakePresets.json (configure, build and test) with
# a build folder of its own. The sanitizer presets carry their runtime options
# and leave out the JVM case: java carries no sanitizer runtime.
suite() {  # suite <preset> <label>
  local preset=$1 label=$2 log
  echo "== $label: building (preset $preset)"
  log=$(cmake --preset "$preset" 2>&1) || { echo "$log"; return 1; }
  cmake --build --preset "$preset" -j"$jobs"
  echo "== $label: testing"
  ctest --preset "$preset" -j"$jobs"
}

suite dev "tests"

echo "== fuzzing"
bash scripts/fuzz.sh "${KZ_FUZZ_SECONDS:-20}"

suite asan "tests under ASan+UBSan"
# Under TSan llvmpipe draws on the calling thread (LP_NUM_THREADS=0 in the
# preset): TSan cannot see the handoffs of its own threads in the
# uninstrumented driver.
suite tsan "tests under TSan"
