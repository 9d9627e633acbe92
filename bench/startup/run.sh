#!/usr/bin/env bash
# Start-up cost of whole processes, paired against /bin/true: `--version` and
# one completion request (the --log-level values), which runs on every Tab.
# Usage: bench/startup/run.sh [path/to/vorlane-cli]   (default: build/vorlane-cli)
set -euo pipefail
cd "$(dirname "$0")/../.."
CLI=${1:-build/vorlane-cli}
N=${N:-300}      # processes per sample
ROUNDS=${ROUNDS:-7}

sample() {  # prints the mean microseconds of one process over N runs
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < N; i++)); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(( (end - start) / N / 1000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A times
for ((r = 0; r < ROUNDS; r++)); do
  times[true]+="$(sample /bin/true) "
  times[version]+="$(sample "$CLI" --version) "
  times[complete]+="$(sample "$CLI" __complete --log-level '') "
done
t=$(tr ' ' '\n' <<<"${times[true]}" | grep . | median)
for k in version complete; do
  m=$(tr ' ' '\n' <<<"${times[$k]}" | grep . | median)
  awk -v k="$k" -v m="$m" -v t="$t" 'BEGIN { printf "%-10s %6d us  %5.2fx /bin/true (%d us)\n", k, m, m / t, t }'
done
