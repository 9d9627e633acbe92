#!/usr/bin/env bash
# Runs every benchmark script (bench/*/run.sh) against the build in build/.
set -uo pipefail
cd "$(dirname "$0")/.."
for script in bench/*/run.sh; do
  echo "== ${script%/run.sh}"
  bash "$script" || echo "(failed: $script)"
done
