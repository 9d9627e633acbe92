#!/usr/bin/env bash
# Start-up cost of whole processes, paired against /bin/true and a C++ hello world built like
# the program: `--version`, `--help`, a static completion request (the --log-level values,
# run on every Tab) and a completion of live values (database rules) answered from a warm
# cache.
# Usage: bench/startup/run.sh [path/to/vorlane-cli]   (default: build/vorlane-cli)
set -euo pipefail
cd "$(dirname "$0")/../.."
CLI=$(realpath "${1:-build/vorlane-cli}")
N=${N:-300}      # processes per sample
ROUNDS=${ROUNDS:-7}

source bench/lib.sh
here=bench/startup
replies=$(mktemp -d)
reply="$replies/reply.json"
echo '{"result": [{"dbAlias": "db", "col": "c1"}, {"dbAlias": "db", "col": "c2"}]}' >"$reply"
start_server python3 bench/big_reply/serve.py "$reply"
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work" "$replies"' EXIT
"$CLI" login --username bench --key bench --url "$url" </dev/null >/dev/null 2>&1 || true
export VORLANE_COMPLETION_CACHE=3600 PROJECT=bench
# Warms the cache; the live values must be there.
"$CLI" __complete get db-rules '' | grep -q '^db$' || { echo "no live completion"; exit 1; }

hello="$work/hello"
g++ -O2 -static-libstdc++ -static-libgcc -no-pie -Wl,-O1 -Wl,--as-needed -s \
  "$here/hello.cpp" -o "$hello"

sample() {  # prints the mean microseconds of one process over N runs
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < N; i++)); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(( (end - start) / N / 1000 ))
}

declare -A times
names=(hello version help complete live)
for ((r = 0; r < ROUNDS; r++)); do
  times[true]+="$(sample /bin/true) "
  times[hello]+="$(sample "$hello") "
  times[version]+="$(sample "$CLI" --version) "
  times[help]+="$(sample "$CLI" --help) "
  times[complete]+="$(sample "$CLI" __complete --log-level '') "
  times[live]+="$(sample "$CLI" __complete get db-rules '') "
done
t=$(tr ' ' '\n' <<<"${times[true]}" | grep . | median)
for k in "${names[@]}"; do
  m=$(tr ' ' '\n' <<<"${times[$k]}" | grep . | median)
  awk -v k="$k" -v m="$m" -v t="$t" 'BEGIN { printf "%-10s %6d us  %5.2fx /bin/true (%d us)\n", k, m, m / t, t }'
done
