#!/usr/bin/env bash
# Peak memory of `get projects` on very large list replies of small items (default 1 GiB
# and 300 MB, SIZES in bytes), generated on the fly by the stand-in server's endless reply
# mode with a limit, so nothing large is ever written to disk. Output goes to /dev/null.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
SIZES=${SIZES:-"1073741824 300000000"}
RUNS=${RUNS:-1}
CLI="$PWD/$BUILD_DIR/vorlane-cli"
STANDIN="$PWD/$BUILD_DIR/tools/standin/vorlane-standin"
command -v curl >/dev/null || { echo "curl is needed"; exit 1; }
[ -x "$CLI" ] && [ -x "$STANDIN" ] || { echo "build vorlane-cli and vorlane-standin first"; exit 1; }

source bench/lib.sh
start_standin --control
login_cli </dev/null

item='{"id":"project-0001","name":"a small project","aesKey":"c2VjcmV0","contextTimeGraphQL":10},'
size=0
add_reply() {
  curl -sf -o /dev/null -X POST -H "Content-Type: application/json" "$url/__standin/fail" -d '{
    "method": "GET", "path": "/v1/config/projects/*", "mode": "endless", "status": 200,
    "body": "{\"result\": [", "repeat": '"$(printf '%s' "$item" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read()))')"',
    "limit": '"$size"', "tail": "{\"id\": \"last\"}]}"}'
}

printf '%-34s %10s %10s %12s\n' "reply" "items" "seconds" "peak memory"
for size in $SIZES; do
  items=$((size / ${#item}))
  result=$(MEASURE_OUT=/dev/null measure add_reply "$CLI" get projects)
  awk -v s="$size" -v n="$items" -v t="${result%% *}" -v m="${result##* }" \
    'BEGIN {printf "%-34s %10d %8s s %9.1f MB\n", sprintf("%.0f MB", s / 1e6), n, t, m / 1024}'
done
