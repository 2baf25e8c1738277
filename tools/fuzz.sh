#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its corpus kept
# in tests/fuzz/corpus, for FUZZ_RUNS inputs (default 200000) from the seed
# FUZZ_SEED (default 1), so that a run repeats the one before, and for
# FUZZ_SECONDS at most (default 30). New inputs found go to a scratch folder,
# not into the repo. FUZZ_SEED=0 takes a new seed each time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-fuzz}")
repo=$PWD
seconds=${FUZZ_SECONDS:-30}
runs=${FUZZ_RUNS:-200000}
seed=${FUZZ_SEED:-1}
cmake -S . -B "$build" -DTEXTRT_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  mkdir -p "$scratch/$name" "tests/fuzz/corpus/$name"
  echo "fuzz: $name, $runs inputs from seed $seed, ${seconds}s at most"
  if ! (cd "$scratch" && "$target" -max_total_time="$seconds" -runs="$runs" -seed="$seed" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$scratch/$name" "$repo/tests/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1); then
    echo "fuzz: $name FAILED"; tail -40 "$scratch/$name.log"; status=1
  else
    tail -1 "$scratch/$name.log"
  fi
done
exit $status
