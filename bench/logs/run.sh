#!/usr/bin/env bash
# Streams BYTES bytes of log lines (default 1 GiB) from a loopback server to
# /dev/null: `vorlane-cli logs` side by side with `curl -N` on the same
# stream. Wall time and peak memory from /usr/bin/time, best of RUNS runs
# (default 3).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
BYTES=${BYTES:-1073741824}
RUNS=${RUNS:-3}
CLI="$BUILD_DIR/vorlane-cli"
SERVER="$BUILD_DIR/bench/logs/log-stream-server"
[ -x "$CLI" ] && [ -x "$SERVER" ] || { echo "build vorlane-cli and log-stream-server first"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)"; exit 1; }
command -v curl >/dev/null || { echo "curl is needed"; exit 1; }

source bench/lib.sh
start_server "$SERVER" "$BYTES"
mkdir -p "$HOME/.vorlane"
cat >"$HOME/.vorlane/accounts.yaml" <<YAML
accounts:
- id: bench
  username: bench
  key: bench
  serverurl: $url
  defaultProject: p
selectedAccount: bench
YAML

query="replicaId=r1&since=&since-time=&tail=&taskId="
cli_run() { "$CLI" logs r1 --project p; }
curl_run() { curl -sS -N -H "Authorization: Bearer bench-token" "$url/v1/runner/p/services/logs?$query"; }

# Both read the whole stream.
cli_bytes=$(cli_run 2>/dev/null | wc -c)
curl_bytes=$(curl_run | wc -c)
echo "stream: $BYTES bytes sent; vorlane-cli wrote $cli_bytes, curl wrote $curl_bytes"

export MEASURE_OUT=/dev/null

read -r t1 m1 <<<"$(measure noop "$CLI" logs r1 --project p)"
read -r t2 m2 <<<"$(measure noop curl -sS -N -H "Authorization: Bearer bench-token" "$url/v1/runner/p/services/logs?$query")"
row "vorlane-cli logs" "$t1" "$m1"
row "curl -N" "$t2" "$m2"
awk -v a="$t1" -v b="$t2" 'BEGIN {printf "vorlane-cli / curl time: %.2fx\n", (b > 0 ? a / b : 0)}'
