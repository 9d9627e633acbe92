#!/usr/bin/env bash
# Times `list` and `inspect` with the real helm against the Kubernetes API
# stand-in, side by side with the helm processes each of them runs (recorded
# once through a logging wrapper, then replayed one after the other by a
# plain shell script), and prints the medians of RUNS rounds (default 15)
# and their ratio. The cluster holds CLUSTERS cluster releases (default 5)
# and OTHERS releases in other namespaces (default 20). helm comes from
# VORLANE_HELM_REAL, else .tools/bin (scripts/install-kube-tools.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-15}
CLUSTERS=${CLUSTERS:-5}
OTHERS=${OTHERS:-20}
CLI="$PWD/$BUILD_DIR/vorlane-cli"
KUBE="$PWD/$BUILD_DIR/tools/kube-standin/vorlane-kube-standin"
HELM=${VORLANE_HELM_REAL:-$PWD/.tools/bin/helm}
[ -x "$CLI" ] && [ -x "$KUBE" ] || { echo "build vorlane-cli and vorlane-kube-standin first"; exit 1; }
[ -x "$HELM" ] || { echo "no real helm: run scripts/install-kube-tools.sh"; exit 1; }
source bench/lib.sh

state=$(mktemp -d)
start_server "$KUBE" --dir "$state"
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -rf "$work" "$state"' EXIT
namespaces='"vorlane"'
for i in $(seq "$OTHERS"); do namespaces="$namespaces,\"team-$i\""; done
printf '{"namespaces":[%s]}' "$namespaces" >"$state/script.json"
mkdir -p "$HOME/.kube"
cat >"$HOME/.kube/config" <<KUBECONFIG
apiVersion: v1
kind: Config
current-context: bench
clusters: [{name: bench, cluster: {server: "$url", certificate-authority: "$state/ca.crt"}}]
users: [{name: bench, user: {token: bench}}]
contexts: [{name: bench, context: {cluster: bench, user: bench}}]
KUBECONFIG
unset KUBECONFIG HELM_NAMESPACE HELM_DRIVER HELM_DEBUG HELM_KUBECONTEXT LOG_LEVEL
mkdir -p "$work/chart/vorlane/templates"
printf 'apiVersion: v2\nname: vorlane\nversion: 0.21.5\nappVersion: "0.21.5"\n' >"$work/chart/vorlane/Chart.yaml"
printf 'admin:\n  username: admin\n  password: bench\nreplicas: 1\n' >"$work/chart/vorlane/values.yaml"
printf 'apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: {{ .Release.Name }}\n' >"$work/chart/vorlane/templates/cm.yaml"
for i in $(seq "$CLUSTERS"); do
  printf '{"clusterId":"vorlane-%s","replicas":%s}\n' "$i" "$i" >"$work/values.json"
  "$HELM" install "vorlane-$i" "$work/chart/vorlane" -n vorlane -f "$work/values.json" >/dev/null
done
for i in $(seq "$OTHERS"); do
  "$HELM" install "other-$i" "$work/chart/vorlane" -n "team-$i" >/dev/null
done

# A helm that notes its arguments (and standard input) before running the real one.
cat >"$work/recording-helm" <<WRAPPER
#!/usr/bin/env bash
python3 -c 'import json, sys; print(json.dumps(sys.argv[1:]))' "\$@" >>"$work/calls.jsonl"
exec "$HELM" "\$@"
WRAPPER
chmod +x "$work/recording-helm"

# Writes a script that runs the recorded helm calls of one command again.
replay_script() {
  python3 - "$work/calls.jsonl" "$HELM" >"$1" <<'PY'
import json, shlex, sys
print("set -e")
for line in open(sys.argv[1]):
    argv = json.loads(line)
    print(" ".join(shlex.quote(a) for a in [sys.argv[2]] + argv) + " </dev/null >/dev/null")
PY
}

# Times one command RUNS times beside the replay of the helm calls it made.
compare() {
  local name=$1
  shift
  rm -f "$work/calls.jsonl"
  VORLANE_HELM="$work/recording-helm" "$@" >/dev/null
  local calls
  calls=$(wc -l <"$work/calls.jsonl")
  replay_script "$work/replay.sh"
  : >"$work/cli" ; : >"$work/helm"
  for _ in $(seq "$RUNS"); do
    t0=$(now); VORLANE_HELM="$HELM" "$@" >/dev/null; t1=$(now); bash "$work/replay.sh"; t2=$(now)
    echo $((t1 - t0)) >>"$work/cli"; echo $((t2 - t1)) >>"$work/helm"
  done
  local cli helm
  cli=$(median <"$work/cli"); helm=$(median <"$work/helm")
  awk -v n="$name" -v c="$cli" -v h="$helm" -v k="$calls" \
    'BEGIN {printf "%-10s %8.1f ms   its %2d helm runs %8.1f ms   ratio %.2f\n", n, c / 1e6, k, h / 1e6, c / h}'
}

echo "real helm ($("$HELM" version --short)) against the Kubernetes API stand-in:" \
  "$CLUSTERS cluster releases, $OTHERS others; median of $RUNS"
compare list "$CLI" list
compare inspect "$CLI" inspect
compare "inspect id" "$CLI" inspect "vorlane-$CLUSTERS"
