#!/usr/bin/env bash
# Builds the project and runs the whole test suite under CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh "$@"
BUILD_DIR=${BUILD_DIR:-build}
cd "$BUILD_DIR"
ctest --output-on-failure -j"${TEST_JOBS:-$(nproc)}" --timeout 600
