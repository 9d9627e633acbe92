#!/usr/bin/env bash
# Against the local stand-in server:
# 1. `get projects` printing COUNT projects (default 100000), side by side with
#    Python + PyYAML's C dumper doing the same fetch and print;
# 2. `apply` of APPLY objects (default 10000) from one file, side by side with
#    `curl -K` sending the same POSTs over one connection.
# Wall time and peak memory from /usr/bin/time, best of RUNS runs (default 3).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
COUNT=${COUNT:-100000}
APPLY=${APPLY:-10000}
RUNS=${RUNS:-3}
CLI="$BUILD_DIR/vorlane-cli"
STANDIN="$BUILD_DIR/tools/standin/vorlane-standin"
DATA="bench/apply/make_data.py"
[ -x "$CLI" ] && [ -x "$STANDIN" ] || { echo "build vorlane-cli and vorlane-standin first"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)"; exit 1; }
command -v curl >/dev/null || { echo "curl is needed"; exit 1; }
CLI=$(realpath "$CLI")

source bench/lib.sh
start_standin --control
login_cli </dev/null 2>/dev/null

reset_state() { curl -sf -o /dev/null -X PUT -H "Content-Type: application/json" -d '{"resources": {}}' "$url/__standin/state"; }

python3 "$DATA" state "$COUNT" >"$work/state.json"
curl -sf -o /dev/null -X PUT -H "Content-Type: application/json" --data-binary @"$work/state.json" "$url/__standin/state"
read -r t1 m1 <<<"$(measure noop "$CLI" get projects)"
n1=$(grep -c '^---$' "$work/out")
read -r t2 m2 <<<"$(measure noop python3 bench/apply/pyyaml_get.py "$url" bench "$key")"
n2=$(grep -c '^---$' "$work/out")
echo "get projects: $n1 projects printed (python: $n2)"
row "vorlane-cli get projects" "$t1" "$m1"
row "python3 + PyYAML CSafeDumper" "$t2" "$m2"
awk -v a="$t1" -v b="$t2" 'BEGIN {printf "speed-up %.2fx\n\n", (a > 0 ? b / a : 0)}'

python3 "$DATA" specs "$APPLY" >"$work/specs.yaml"
token=$(curl -sf -X POST -H 'Content-Type: application/json' \
  -d "{\"key\": \"$key\", \"user\": \"bench\"}" "$url/v1/config/login?cli=true" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
python3 "$DATA" curl "$APPLY" "$url" "$token" >"$work/curl.cfg"
read -r t3 m3 <<<"$(measure reset_state "$CLI" apply "$work/specs.yaml")"
applied=$(grep -c 'Successfully applied project' "$work/err" || true)
read -r t4 m4 <<<"$(measure reset_state curl -s -K "$work/curl.cfg")"
echo "apply of $APPLY objects from one file ($applied applied)"
row "vorlane-cli apply" "$t3" "$m3"
row "curl -K (one connection)" "$t4" "$m4"
awk -v a="$t3" -v b="$t4" 'BEGIN {printf "ratio apply/curl %.2f\n", (b > 0 ? a / b : 0)}'
