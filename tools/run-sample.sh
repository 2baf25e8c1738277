#!/usr/bin/env bash
# The main job: until tarven exists, a small demo program that ends in the
# default failure report.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
"$build/tests/programs/failure_child" code58 || echo "(exit status $?)"
