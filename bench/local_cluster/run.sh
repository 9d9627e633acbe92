#!/usr/bin/env bash
# First times `start` of a cluster of ADDONS (default 10,000) add-on containers
# on a fake engine (bench/local_cluster/fake_engine_main.cpp), with a fresh
# hosts file and again with every entry in place: time and peak memory.
# Then times `start` and `stop` of a local cluster of 20 containers (2 add-ons,
# gateway and runner, 14 services, 2 side containers sharing a service's
# network) on a private Docker engine, side by side with `docker start` and
# `docker stop` of the same containers, in the same order, by the docker
# program. Prints the median of RUNS rounds (default 3). Needs root.
# The docker program stops several containers at once; vorlane-cli makes its
# engine calls one after the other over one connection, in stage order.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-3}
CLI="$PWD/$BUILD_DIR/vorlane-cli"
SANDBOX="$PWD/tests/support/docker-sandbox.sh"
[ -x "$CLI" ] || { echo "build vorlane-cli first"; exit 1; }
source bench/lib.sh

ENGINE="$PWD/$BUILD_DIR/bench/local_cluster/fake-docker-engine"
ADDONS=${ADDONS:-10000}
[ -x "$ENGINE" ] || { echo "build fake-docker-engine first"; exit 1; }
work=$(mktemp -d)
"$ENGINE" "$work/docker.sock" "$ADDONS" >"$work/engine.out" &
engine_pid=$!
trap 'kill "$engine_pid" 2>/dev/null; wait "$engine_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do grep -q '^listening on ' "$work/engine.out" 2>/dev/null && break; sleep 0.05; done
grep -q '^listening on ' "$work/engine.out" || { echo "fake engine did not start"; exit 1; }
(
  export HOME="$work/home" DOCKER_HOST="unix://$work/docker.sock"
  unset DOCKER_CONTEXT DOCKER_CONFIG DOCKER_TLS_VERIFY DOCKER_CERT_PATH DOCKER_API_VERSION CLUSTER_NAME
  mkdir -p "$HOME/.vorlane"
  fresh() { printf '# local cluster\n127.0.0.1 localhost\n' >"$HOME/.vorlane/hosts"; }
  read -r t m <<<"$(measure fresh "$CLI" start)"
  row "start, $ADDONS add-ons, fresh file" "$t" "$m"
  lines=$(grep -c 'svc.cluster.local' "$HOME/.vorlane/hosts")
  [ "$lines" -eq $((ADDONS + 2)) ] || { echo "hosts file holds $lines entries, expected $((ADDONS + 2))"; exit 1; }
  read -r t m <<<"$(measure noop "$CLI" start)"
  row "start, $ADDONS add-ons, entries there" "$t" "$m"
) || exit 1
kill "$engine_pid" 2>/dev/null; wait "$engine_pid" 2>/dev/null; rm -rf "$work"
trap - EXIT

rc=0
out=$(bash "$SANDBOX" up --owner $$) || rc=$?
[ $rc -eq 77 ] && { echo "skipped: Docker cannot run here"; exit 0; }
[ $rc -eq 0 ] || exit 1
eval "$(echo "$out" | sed -n 's/^\(WORK\|DOCKER_HOST\|DOCKER_CONFIG\|IMAGE\)=/sb_&/p')"
export DOCKER_HOST=$sb_DOCKER_HOST DOCKER_CONFIG=$sb_DOCKER_CONFIG
unset DOCKER_CONTEXT DOCKER_TLS_VERIFY DOCKER_CERT_PATH DOCKER_API_VERSION
work=$(mktemp -d)
trap 'bash "$SANDBOX" down "$sb_WORK" >/dev/null 2>&1; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.vorlane"
printf '# local cluster\n127.0.0.1 localhost\n' >"$HOME/.vorlane/hosts"

make() { # NAME NETWORK LABELS...
  local name=$1 net=$2 args=()
  shift 2
  for l in "$@"; do args+=(-l "$l"); done
  docker create --pull=never --init --name "$name" --network "$net" "${args[@]}" "$sb_IMAGE" sleep 100000 >/dev/null
}
docker network create vorlane >/dev/null
order=()
for db in pg mongo; do make "vorlane--$db" vorlane app=addon service=db name=$db; order+=("vorlane--$db"); done
for s in gateway runner; do make "vorlane-$s" vorlane app=vorlane service=$s; order+=("vorlane-$s"); done
side=()
for i in $(seq 14); do
  make "vorlane--svc$i" vorlane service=svc$i task=svc$i version=v1 project=shop
  order+=("vorlane--svc$i")
  if [ "$i" -le 2 ]; then
    make "vorlane--svc$i-side" "container:vorlane--svc$i" service=svc$i task=svc$i version=v1 project=shop
    side+=("vorlane--svc$i-side")
  fi
done
order+=("${side[@]}")
reverse=()
for ((i = ${#order[@]} - 1; i >= 0; i--)); do reverse+=("${order[i]}"); done
[ "${#order[@]}" -eq 20 ] || { echo "expected 20 containers, made ${#order[@]}"; exit 1; }

: >"$work/cli-start" ; : >"$work/cli-stop" ; : >"$work/docker-start" ; : >"$work/docker-stop"
for _ in $(seq "$RUNS"); do
  t0=$(now); "$CLI" start; t1=$(now); "$CLI" stop; t2=$(now)
  docker start "${order[@]}" >/dev/null; t3=$(now); docker stop "${reverse[@]}" >/dev/null; t4=$(now)
  echo $((t1 - t0)) >>"$work/cli-start"; echo $((t2 - t1)) >>"$work/cli-stop"
  echo $((t3 - t2)) >>"$work/docker-start"; echo $((t4 - t3)) >>"$work/docker-stop"
done
[ "$(grep -c svc.cluster.local "$HOME/.vorlane/hosts")" -gt 0 ] || { echo "hosts file not written"; exit 1; }

for op in start stop; do
  awk -v op="$op" -v a="$(median <"$work/cli-$op")" -v b="$(median <"$work/docker-$op")" -v n="$RUNS" 'BEGIN {
    printf "%s of 20 containers, median of %d: vorlane-cli %.0f ms, docker %.0f ms, ratio %.2fx (target: within 1.2x)\n", op, n, a / 1e6, b / 1e6, a / b
  }'
done
echo "docker program: $(docker version --format '{{.Client.Version}}') against engine $(docker version --format '{{.Server.Version}}')"
