#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs their CTest tests (label
# fuzz): each target over its corpus kept in tests/fuzz/corpus, for
# FUZZ_RUNS inputs (default 200000) from the seed FUZZ_SEED (default 1), so
# that a run repeats the one before, and for FUZZ_SECONDS at most (default
# 30). New inputs found go to a scratch folder in the build tree, not into
# the repo. FUZZ_SEED=0 takes a new seed each time. TEXTRT_WERROR=ON (as
# tools/test-all.sh runs it) builds with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-fuzz}")
cmake -S . -B "$build" -DTEXTRT_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEXTRT_WERROR="${TEXTRT_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -L fuzz --output-on-failure -j "$(nproc)"
