#!/usr/bin/env bash
# Every test of the project, on the build tree given (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
