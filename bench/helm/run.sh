#!/usr/bin/env bash
# Times `list` and `inspect` against the helm stand-in side by side with the
# helm processes each of them runs (replayed from the stand-in's call record,
# one after the other, by a plain shell script), and prints the medians of
# RUNS rounds (default 15) and their ratio. The state holds CLUSTERS cluster
# releases (default 5) and OTHERS releases in other namespaces (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-15}
CLUSTERS=${CLUSTERS:-5}
OTHERS=${OTHERS:-20}
CLI="$PWD/$BUILD_DIR/vorlane-cli"
HELM="$PWD/$BUILD_DIR/tools/helm-standin/helm-standin"
[ -x "$CLI" ] && [ -x "$HELM" ] || { echo "build vorlane-cli and helm-standin first"; exit 1; }
source bench/lib.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" HELM_STANDIN_STATE="$work/state" VORLANE_HELM="$HELM"
unset HELM_NAMESPACE HELM_DRIVER HELM_DEBUG LOG_LEVEL
mkdir -p "$HOME" "$HELM_STANDIN_STATE" "$work/chart/vorlane/templates"
printf 'apiVersion: v2\nname: vorlane\nversion: 0.21.5\nappVersion: "0.21.5"\n' >"$work/chart/vorlane/Chart.yaml"
printf 'admin:\n  username: admin\n  password: bench\nreplicas: 1\n' >"$work/chart/vorlane/values.yaml"
printf 'kind: ConfigMap\n' >"$work/chart/vorlane/templates/cm.yaml"
for i in $(seq "$CLUSTERS"); do
  printf '{"clusterId":"vorlane-%s","replicas":%s}\n' "$i" "$i" >"$work/values.json"
  "$HELM" install "vorlane-$i" "$work/chart/vorlane" -n vorlane --create-namespace -f "$work/values.json" >/dev/null
done
for i in $(seq "$OTHERS"); do
  "$HELM" install "other-$i" "$work/chart/vorlane" -n "team-$i" --create-namespace >/dev/null
done

# Writes a script that runs the recorded helm calls of one command again.
replay_script() {
  python3 - "$HELM_STANDIN_STATE/calls.jsonl" "$HELM" >"$1" <<'PY'
import json, shlex, sys
print("set -e")
for line in open(sys.argv[1]):
    argv = json.loads(line)["argv"]
    print(" ".join(shlex.quote(a) for a in [sys.argv[2]] + argv) + " >/dev/null")
PY
}

# Times one command RUNS times beside the replay of the helm calls it made.
compare() {
  local name=$1
  shift
  rm -f "$HELM_STANDIN_STATE/calls.jsonl"
  "$@" >/dev/null
  local calls
  calls=$(wc -l <"$HELM_STANDIN_STATE/calls.jsonl")
  replay_script "$work/replay.sh"
  : >"$work/cli" ; : >"$work/helm"
  for _ in $(seq "$RUNS"); do
    t0=$(now); "$@" >/dev/null; t1=$(now); bash "$work/replay.sh"; t2=$(now)
    echo $((t1 - t0)) >>"$work/cli"; echo $((t2 - t1)) >>"$work/helm"
  done
  local cli helm
  cli=$(median <"$work/cli"); helm=$(median <"$work/helm")
  awk -v n="$name" -v c="$cli" -v h="$helm" -v k="$calls" \
    'BEGIN {printf "%-10s %8.1f ms   its %2d helm runs %8.1f ms   ratio %.2f\n", n, c / 1e6, k, h / 1e6, c / h}'
}

echo "helm stand-in: $CLUSTERS cluster releases, $OTHERS others; median of $RUNS"
compare list "$CLI" list
compare inspect "$CLI" inspect
compare "inspect id" "$CLI" inspect "vorlane-$CLUSTERS"
