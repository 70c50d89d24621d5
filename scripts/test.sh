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

suite() {  # suite <build folder> <label> [cmake args...] -- [ctest args...]
  local build=$1 label=$2
  shift 2
  local cmake_args=() ctest_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmake_args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  ctest_args=("$@")
  echo "== $label: building in $build"
  mkdir -p "$build"
  cmake -S . -B "$build" -DKZ_TESTS=ON "${cmake_args[@]}" >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; return 1; }
  cmake --build "$build" -j"$jobs"
  echo "== $label: testing"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 "${ctest_args[@]}"
}

suite build "tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== fuzzing"
bash scripts/fuzz.sh "${KZ_FUZZ_SECONDS:-20}"

# The JVM case loads the library into java, which carries no sanitizer runtime.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
suite build-asan "tests under ASan+UBSan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_SANITIZE=address,undefined \
  -- -E '^Jvm\.'
# llvmpipe rasterises on threads of its own, whose handoffs TSan cannot see in
# the uninstrumented driver; under TSan it draws on the calling thread instead.
LP_NUM_THREADS=0 suite build-tsan "tests under TSan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_SANITIZE=thread \
  -- -E '^Jvm\.'
