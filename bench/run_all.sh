#!/usr/bin/env bash
# Runs every benchmark and prints their tables. Uses the build tree given
# (default build), which it builds first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j "$(nproc)" >/dev/null
export TEXTRT_BUILD_DIR=$PWD/$build
for b in poll_wait waiting terminal_bytes tarven_archives names_aliases adapter_members quendar_copy; do
  if [ -f "bench/$b.py" ]; then python3 "bench/$b.py"; fi
done
