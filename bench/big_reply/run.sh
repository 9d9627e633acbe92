#!/usr/bin/env bash
# `get <kind>` on very large list replies beside `curl` on the same URL: time ratio and peak
# memory. The reply is a file of one kind's items (projects, ingress routes, database rules)
# sent as it is by a fast loopback server. Output goes to /dev/null.
# SIZES in bytes (default 100 MB, 300 MB, 1 GiB), KINDS, RUNS; DATA keeps the reply files
# between calls (default: a scratch directory removed at exit).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
SIZES=${SIZES:-"100000000 300000000 1073741824"}
KINDS=${KINDS:-"projects ingress-routes db-rules"}
RUNS=${RUNS:-3}
CLI=${CLI:-"$PWD/$BUILD_DIR/vorlane-cli"}
command -v curl >/dev/null || { echo "curl is needed"; exit 1; }
[ -x "$CLI" ] || { echo "build vorlane-cli first"; exit 1; }

source bench/lib.sh
here=bench/big_reply
tmp_data=""
if [ -z "${DATA:-}" ]; then
  tmp_data=$(mktemp -d)
  DATA=$tmp_data
fi
mkdir -p "$DATA"
echo '{"result": []}' >"$DATA/login.json"
ln -sfn "$DATA/login.json" "$DATA/current"
start_server python3 "$here/serve.py" "$DATA/current"
[ -z "$tmp_data" ] || trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work" "$tmp_data"' EXIT
"$CLI" login --username bench --key bench --url "$url" </dev/null >/dev/null

# Best-of-RUNS "<seconds> <max RSS kB>" of a command, output to /dev/null.
best() { MEASURE_OUT=/dev/null measure noop "$@"; }

printf '%-16s %8s %10s %10s %8s %12s %12s\n' kind reply seconds curl ratio "peak memory" "curl peak"
for kind in $KINDS; do
  args=(get "$kind")
  [ "$kind" = projects ] || args+=(--project bench)
  for size in $SIZES; do
    file="$DATA/$kind-$size.json"
    [ -s "$file" ] || python3 "$here/make_reply.py" "$kind" "$size" "$file" >/dev/null
    ln -sfn "$file" "$DATA/current"
    got=$(best "$CLI" "${args[@]}")
    peer=$(best curl -s -o /dev/null "$url/v1/bench")
    awk -v k="$kind" -v s="$size" -v t="${got%% *}" -v m="${got##* }" -v ct="${peer%% *}" \
      -v cm="${peer##* }" 'BEGIN {printf "%-16s %5.0f MB %8.2f s %8.2f s %7.1fx %9.1f MB %9.1f MB\n",
        k, s / 1e6, t, ct, (ct > 0 ? t / ct : 0), m / 1024, cm / 1024}'
  done
done
