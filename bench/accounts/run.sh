#!/usr/bin/env bash
# Times `accounts set-default-project <id>` as a whole process (sign-in, project
# list, accounts file write) against the local stand-in server, side by side
# with the same two HTTP exchanges made by one curl process over one
# connection. Prints the median of RUNS runs of each (default 41).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-41}
CLI="$PWD/$BUILD_DIR/vorlane-cli"
STANDIN="$PWD/$BUILD_DIR/tools/standin/vorlane-standin"
command -v curl >/dev/null || { echo "curl is needed"; exit 1; }
[ -x "$CLI" ] && [ -x "$STANDIN" ] || { echo "build vorlane-cli and vorlane-standin first"; exit 1; }

source bench/lib.sh
start_standin

body="{\"key\":\"$key\",\"user\":\"bench\"}"
token=$(curl -s -H 'Content-Type: application/json' -d "$body" "$url/v1/config/login?cli=true" |
  sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
for p in alpha beta gamma; do
  curl -s -o /dev/null -H "Authorization: Bearer $token" -d "{\"id\":\"$p\",\"name\":\"$p\"}" \
    "$url/v1/config/projects/$p"
done
echo alpha | login_cli 2>/dev/null

: >"$work/cli.ns"
: >"$work/curl.ns"
for i in $(seq "$RUNS"); do
  t0=$(now)
  "$CLI" accounts set-default-project beta >/dev/null
  t1=$(now)
  curl -s -o /dev/null -H 'Content-Type: application/json' -d "$body" \
    "$url/v1/config/login?cli=true" --next -s -o /dev/null \
    -H "Authorization: Bearer $token" "$url/v1/config/projects/*"
  t2=$(now)
  echo $((t1 - t0)) >>"$work/cli.ns"
  echo $((t2 - t1)) >>"$work/curl.ns"
done
grep -q 'defaultProject: beta' "$HOME/.vorlane/accounts.yaml" || { echo "default project not stored"; exit 1; }

cli=$(median <"$work/cli.ns")
curl_ns=$(median <"$work/curl.ns")
awk -v a="$cli" -v b="$curl_ns" -v n="$RUNS" 'BEGIN {
  printf "runs: %d each\n", n
  printf "vorlane-cli accounts set-default-project: median %.2f ms\n", a / 1e6
  printf "curl, login + project list, one connection: median %.2f ms\n", b / 1e6
  printf "ratio: %.2fx (target: within 3x)\n", a / b
}'
