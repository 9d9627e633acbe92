#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 into build-fuzz/ (override with FUZZ_BUILD_DIR)
# and runs each for FUZZ_SECONDS (default 20) on a scratch copy of its checked-in corpus in
# fuzz/corpus/<name>; a crash or a failed property stops the script with the input saved.
# FUZZ_TARGETS limits the run to some targets (names without the fuzz_ prefix).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
targets=(${FUZZ_TARGETS:-yaml json jsonscan spec_file accounts filters urls hosts kubeconfig})
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang-16 CXX=clang++-16 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORLANE_FUZZ=ON -DVORLANE_BUILD_TESTS=OFF -DVORLANE_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
names=()
for t in "${targets[@]}"; do names+=("fuzz_$t"); done
cmake --build "$dir" -j"${BUILD_JOBS:-4}" --target "${names[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t" "$dir/crashes"
  echo "fuzz: $t for ${seconds}s"
  # New inputs go to the scratch directory; the checked-in corpus is only read.
  "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/crashes/$t-" "$scratch/$t" "fuzz/corpus/$t" \
    2>"$scratch/$t.log" || { tail -40 "$scratch/$t.log"; exit 1; }
  grep -E 'stat::number_of_executed_units|cov:' "$scratch/$t.log" | tail -2 || true
done
