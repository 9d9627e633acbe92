#!/usr/bin/env bash
# Times `get all` of a project holding COUNT resources (default 20000) spread over
# the kinds, and `apply` of the exported directory, against the local stand-in
# server (state loaded through its control API). Then, kind by kind, a project
# holding PER_KIND resources (default 5000) of that kind alone: the time of
# `get all` and of applying that kind's file, less the same with no resources,
# per object. Medians of RUNS runs (default 3).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
COUNT=${COUNT:-20000}
PER_KIND=${PER_KIND:-5000}
RUNS=${RUNS:-3}
CLI="$PWD/$BUILD_DIR/vorlane-cli"
STANDIN="$PWD/$BUILD_DIR/tools/standin/vorlane-standin"
MAKE_STATE="$PWD/bench/get_all/make_state.py"
command -v curl >/dev/null || { echo "curl is needed"; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed"; exit 1; }
[ -x "$CLI" ] && [ -x "$STANDIN" ] || { echo "build vorlane-cli and vorlane-standin first"; exit 1; }

source bench/lib.sh
start_standin --control
login_cli </dev/null

put_state() {  # count [kind]
  python3 "$MAKE_STATE" "$@" >"$work/state.json"
  curl -sf -o /dev/null -X PUT -H "Content-Type: application/json" \
    --data-binary @"$work/state.json" "$url/__standin/state"
}
reset_state() { curl -sf -o /dev/null -X PUT -H "Content-Type: application/json" -d '{"resources": {}}' "$url/__standin/state"; }
# Median nanoseconds of RUNS runs of a command; `prepare` runs untimed before each.
timed() {
  local prepare=$1
  shift
  : >"$work/times"
  for _ in $(seq "$RUNS"); do
    $prepare
    local t0 t1
    t0=$(now)
    "$@" >/dev/null 2>"$work/last.err" || { cat "$work/last.err"; exit 1; }
    t1=$(now)
    echo $((t1 - t0)) >>"$work/times"
  done
  median <"$work/times"
}
objects() { grep -c '^---$' "$1" || true; }

# The whole project; one untimed run first so the binary is in the page cache.
put_state "$COUNT"
"$CLI" get all "$work/warm" --project p1 >/dev/null
rm -rf "$work/full"
get_ns=$(timed noop "$CLI" get all "$work/full" --project p1)
exported=$(cat "$work"/full/*.yaml | grep -c '^---$')
apply_ns=$(timed reset_state "$CLI" apply --force --file "$work/full")
echo "project of $COUNT resources, $exported spec objects in the export"
awk -v g="$get_ns" -v a="$apply_ns" -v n="$exported" 'BEGIN {
  printf "get all: %.0f ms (%.1f us per object)\n", g / 1e6, g / n / 1e3
  printf "apply of the directory: %.0f ms (%.1f us per object)\n", a / 1e6, a / n / 1e3
}'

# Kind by kind.
per_kind=$PER_KIND
put_state 0
rm -rf "$work/empty"
base_get=$(timed noop "$CLI" get all "$work/empty" --project p1)
base_apply=$(timed reset_state "$CLI" apply --force --file "$work/empty/02-secrets.yaml")
declare -A file_of=(
  [secret]=02-secrets [db-config]=03-db-configs [db-rule]=04-db-rules
  [db-schema]=05-db-schemas [db-prepared-query]=06-db-prepared-query
  [filestore-rule]=08-filestore-rules [eventing-trigger]=10-eventing-triggers
  [eventing-rule]=11-eventing-rules [eventing-schema]=12-eventing-schemas
  [remote-service]=13-remote-services [service]=14-services [service-route]=15-service-routes
  [ingress-route]=17-ingress-routes [auth-provider]=18-auth-providers)
printf '\n%d resources of one kind; time less the empty project, per object\n' "$per_kind"
# Objects differ in size, so the bytes each one takes in the export are shown too.
printf '%-20s %8s %8s %14s %14s\n' kind objects bytes "get all (us)" "apply (us)"
: >"$work/costs"
for kind in secret db-config db-rule db-schema db-prepared-query filestore-rule \
  eventing-trigger eventing-rule eventing-schema remote-service service service-route \
  ingress-route auth-provider; do
  put_state "$per_kind" "$kind"
  dir="$work/kind-$kind"
  rm -rf "$dir"
  g=$(timed noop "$CLI" get all "$dir" --project p1)
  file="$dir/${file_of[$kind]}.yaml"
  n=$(objects "$file")
  bytes=$(wc -c <"$file")
  a=$(timed reset_state "$CLI" apply --force --file "$file")
  awk -v k="$kind" -v b="$bytes" -v g="$g" -v a="$a" -v bg="$base_get" -v ba="$base_apply" -v n="$n" 'BEGIN {
    gc = (g - bg) / n / 1e3; ac = (a - ba) / n / 1e3
    printf "%-20s %8d %8.0f %14.2f %14.2f\n", k, n, b / n, gc, ac
    print k, gc, ac > "/dev/stderr"
  }' 2>>"$work/costs"
done
awk '{ if (NR == 1 || $2 < gmin) gmin = $2; if ($2 > gmax) { gmax = $2; gk = $1 }
       if (NR == 1 || $3 < amin) amin = $3; if ($3 > amax) { amax = $3; ak = $1 } }
     END {
       printf "get all: dearest kind %s at %.2fx the cheapest (target: at most 1.5x)\n", gk, gmax / gmin
       printf "apply:   dearest kind %s at %.2fx the cheapest (target: at most 1.5x)\n", ak, amax / amin
     }' "$work/costs"
