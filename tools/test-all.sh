#!/usr/bin/env bash
# Every test of the project: the suite on the build tree given (default
# build), the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "== tests"
ctest --test-dir "$build" --output-on-failure -j "$jobs" | tee -a "$log"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
asan=${build}-asan
cmake -S . -B "$asan" -DTEXTRT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$asan" -j "$jobs" >/dev/null
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" | tee -a "$log"

echo "== fuzzing"
bash tools/fuzz.sh "${build}-fuzz"

# One closing line for both runs of the suite.
total=$(grep -Eo 'tests failed out of [0-9]+' "$log" | awk '{s += $5} END {print s + 0}')
failed=$(grep -Eo '[0-9]+ tests failed out of' "$log" | awk '{s += $1} END {print s + 0}')
echo "tests: $((total - failed)) passed, $failed failed"
