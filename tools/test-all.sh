#!/usr/bin/env bash
# Every test of the project in three stages: the suite on the build tree
# given (default build), the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets (tools/fuzz.sh), the
# last two built with warnings as errors (as setup.sh test builds the
# first). Every
# stage runs even when one before it fails; the closing line counts the
# tests of all three, and the script fails when any stage failed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc)
log=$(mktemp)
failed_stages=""

summary() {
  local status=$?
  local total failed
  total=$(grep -Eo 'tests failed out of [0-9]+' "$log" | awk '{s += $5} END {print s + 0}')
  failed=$(grep -Eo '[0-9]+ tests failed out of' "$log" | awk '{s += $1} END {print s + 0}')
  rm -f "$log"
  if [ -n "$failed_stages" ]; then
    echo "failed stages: $failed_stages"
    [ "$status" -ne 0 ] || status=1
  fi
  echo "tests: $((total - failed)) passed, $failed failed"
  exit "$status"
}
trap summary EXIT

# stage NAME COMMAND...: runs the command with its output also in the log,
# and notes the stage when it fails.
stage() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@" 2>&1 | tee -a "$log"; then
    failed_stages+="${failed_stages:+; }$name"
  fi
}

sanitized_suite() {
  local asan=${build}-asan
  cmake -S . -B "$asan" -DTEXTRT_SANITIZE=ON -DTEXTRT_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
    cmake --build "$asan" -j "$jobs" >/dev/null &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir "$asan" --output-on-failure -j "$jobs"
}

stage "tests" ctest --test-dir "$build" --output-on-failure -j "$jobs"
stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer" sanitized_suite
stage "fuzzing" env TEXTRT_WERROR=ON bash tools/fuzz.sh "${build}-fuzz"
