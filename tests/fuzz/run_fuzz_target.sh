#!/usr/bin/env bash
# Runs one libFuzzer target over its corpus, as its CTest test does:
#   run_fuzz_target.sh TARGET CORPUS SCRATCH
# FUZZ_RUNS inputs (default 200000) from the seed FUZZ_SEED (default 1), so
# that a run repeats the one before, for FUZZ_SECONDS at most (default 30);
# FUZZ_SEED=0 takes a new seed each time. New inputs go into SCRATCH, made
# afresh for each run, never into the corpus. SCRATCH is removed after a run
# that passes and kept, with the log and any crashing input, after one that
# fails.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 TARGET CORPUS SCRATCH" >&2
  exit 2
fi
target=$1 corpus=$2 scratch=$3
runs=${FUZZ_RUNS:-200000}
seconds=${FUZZ_SECONDS:-30}
seed=${FUZZ_SEED:-1}
for setting in runs seconds seed; do
  if ! [[ ${!setting} =~ ^[0-9]+$ ]]; then
    echo "FUZZ_${setting^^} must be a whole number, not '${!setting}'" >&2
    exit 2
  fi
done
name=$(basename "$target")
rm -rf "$scratch"
mkdir -p "$scratch/inputs"
echo "fuzz: $name, $runs inputs from seed $seed, ${seconds}s at most"
if ! (cd "$scratch" && "$target" -max_total_time="$seconds" -runs="$runs" -seed="$seed" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=0 "$scratch/inputs" "$corpus" >"$scratch/log" 2>&1); then
  tail -40 "$scratch/log"
  echo "fuzz: $name FAILED; its log and inputs are in $scratch"
  exit 1
fi
tail -1 "$scratch/log"
rm -rf "$scratch"
