#!/usr/bin/env bash
# destroy's namespace wait against the Kubernetes API stand-in: counts the
# namespace checks and the TCP connections they came on (one is the aim:
# every check of every project reuses the first connection). Each of the
# PROJECTS projects (default 2) is still terminating at its first check and
# gone at its second, so the run takes about PROJECTS x 20 s.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
PROJECTS=${PROJECTS:-2}
CLI="$PWD/$BUILD_DIR/vorlane-cli"
STANDIN="$PWD/$BUILD_DIR/tools/standin/vorlane-standin"
KUBE="$PWD/$BUILD_DIR/tools/kube-standin/vorlane-kube-standin"
HELM="$PWD/$BUILD_DIR/tools/helm-standin/helm-standin"
for exe in "$CLI" "$STANDIN" "$KUBE" "$HELM"; do [ -x "$exe" ] || { echo "build $exe first"; exit 1; }; done

source bench/lib.sh
start_standin
kube_dir="$work/kube"
mkdir -p "$kube_dir" "$work/helm" "$work/chart/templates"
"$KUBE" --dir "$kube_dir" >"$work/kube.out" &
kube_pid=$!
trap 'kill "$kube_pid" "${server_pid:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 200); do grep -q '^listening on ' "$work/kube.out" 2>/dev/null && break; sleep 0.05; done
kube_url=$(sed -n 's/^listening on //p' "$work/kube.out")
[ -n "$kube_url" ] || { echo "the Kubernetes stand-in did not start"; exit 1; }

body="{\"key\":\"$key\",\"user\":\"bench\"}"
token=$(curl -s -H 'Content-Type: application/json' -d "$body" "$url/v1/config/login?cli=true" |
  sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
namespaces=""
for i in $(seq "$PROJECTS"); do
  curl -s -o /dev/null -H "Authorization: Bearer $token" -d "{\"id\":\"p$i\",\"name\":\"p$i\"}" \
    "$url/v1/config/projects/p$i"
  # Present in every check before its own second one.
  namespaces="$namespaces${namespaces:+,}{\"name\":\"p$i\",\"phase\":\"Terminating\",\"lists\":$((2 * i - 1))}"
done
echo "{\"auth\":{\"token\":\"bench-token\"},\"namespaces\":[$namespaces]}" >"$kube_dir/script.json"
mkdir -p "$HOME/.kube"
cat >"$HOME/.kube/config" <<CONFIG
current-context: bench
clusters: [{name: bench, cluster: {server: "$kube_url", certificate-authority: "$kube_dir/ca.crt"}}]
users: [{name: bench, user: {token: bench-token}}]
contexts: [{name: bench, context: {cluster: bench, user: bench}}]
CONFIG
printf 'apiVersion: v2\nname: vorlane\nversion: 0.21.5\n' >"$work/chart/Chart.yaml"
printf 'admin: {username: a, password: b}\n' >"$work/chart/values.yaml"
printf 'kind: ConfigMap\n' >"$work/chart/templates/cm.yaml"
export VORLANE_HELM="$HELM" HELM_STANDIN_STATE="$work/helm"
unset KUBECONFIG HELM_NAMESPACE HELM_KUBECONTEXT
"$HELM" install bench-cluster "$work/chart" -n vorlane --create-namespace -o json >/dev/null
echo p1 | login_cli 2>/dev/null

t0=$(now)
echo y | "$CLI" destroy >"$work/out" 2>"$work/err" || { cat "$work/err"; exit 1; }
t1=$(now)
grep -q 'destroyed successfully' "$work/err" || { cat "$work/err"; exit 1; }
python3 - "$kube_dir/requests.jsonl" "$PROJECTS" "$(( (t1 - t0) / 1000000 ))" <<'PY'
import json, sys
reqs = [json.loads(l) for l in open(sys.argv[1])]
checks = [r for r in reqs if r["path"] == "/api/v1/namespaces"]
ports = {r["remotePort"] for r in reqs}
print(f"projects {sys.argv[2]}: {len(checks)} namespace checks on {len(ports)} connection(s), destroy took {int(sys.argv[3]) / 1000:.1f} s")
sys.exit(0 if len(ports) == 1 else 1)
PY
