#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 30) over its corpus kept in tests/fuzz/corpus. New
# inputs found go to a scratch folder, not into the repo.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-fuzz}")
repo=$PWD
seconds=${FUZZ_SECONDS:-30}
cmake -S . -B "$build" -DTEXTRT_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  mkdir -p "$scratch/$name" "tests/fuzz/corpus/$name"
  echo "fuzz: $name for ${seconds}s"
  if ! (cd "$scratch" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$scratch/$name" "$repo/tests/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1); then
    echo "fuzz: $name FAILED"; tail -40 "$scratch/$name.log"; status=1
  else
    tail -1 "$scratch/$name.log"
  fi
done
exit $status
