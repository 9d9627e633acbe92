#!/usr/bin/env bash
# Runs vorlane-cli's main job against the local stand-in server: a short,
# self-contained session in a throw-away HOME. Expects a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CLI="$PWD/$BUILD_DIR/vorlane-cli"
STANDIN="$PWD/$BUILD_DIR/tools/standin/vorlane-standin"

# Echoes a command, with the access key masked, then runs it.
step() {
  local shown="$*"
  [ -n "${key:-}" ] && shown=${shown//"$key"/'****'}
  printf '\n$ %s\n' "$shown"
  "$@"
}

step "$CLI" --version
step "$CLI" --help

if [ ! -x "$STANDIN" ]; then
  echo "(stand-in server not built; skipping the server session)"
  exit 0
fi

work=$(mktemp -d)
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
key="demo-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
"$STANDIN" --port 0 --user "demo:$key" >"$work/standin.out" &
server_pid=$!
for _ in $(seq 200); do grep -q '^listening on ' "$work/standin.out" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/^listening on //p' "$work/standin.out")
[ -n "$url" ] || { echo "stand-in server did not start"; exit 1; }
echo "stand-in server at $url"

cd "$work"
step "$CLI" login --username demo --key "$key" --url "$url" </dev/null
step "$CLI" accounts view

# A project's round trip: generate it into a file (the questions answered
# through a pipe, one line each: id, name (default), AES key, time-out
# (default)), apply the file, read it back, delete it.
printf '\n$ printf ... | %s generate project project.yaml\n' "$CLI"
printf 'demo-project\n\ndemo-aes-key\n\n' | "$CLI" generate project project.yaml
cat project.yaml
step "$CLI" apply project.yaml
step "$CLI" get projects demo-project
step "$CLI" delete projects --project demo-project
step "$CLI" get projects

# Several accounts: a second login under its own id becomes the selected one;
# an id prefix picks an account, a piped answer settles an ambiguous one.
step "$CLI" login --username demo --key "$key" --url "$url" --id demo--second </dev/null
step "$CLI" accounts set demo--s
printf '\n$ echo demo | %s accounts delete demo\n' "$CLI"
echo demo | "$CLI" accounts delete demo
step "$CLI" accounts view

# The export round trip: a project with a runner service and a route set,
# exported with `get all` into numbered files, deleted, applied back from the
# directory and exported again; the two exports are the same byte for byte.
printf '\n$ printf ... | %s generate project|service|service-route runner.yaml\n' "$CLI"
printf 'demo-project\n\ndemo-aes-key\n\n' | "$CLI" generate project runner.yaml
printf 'demo-project\ngreeter\n\n\n\n\n\n' | "$CLI" generate service runner.yaml >/dev/null
printf 'web\n\n\n\n\n\n8080\nv1\n100\n\n\n/\n\n\n' |
  "$CLI" generate service-route runner.yaml --project demo-project >/dev/null
step "$CLI" apply --file runner.yaml
step "$CLI" get all export --project demo-project
ls export
step "$CLI" delete projects --project demo-project
step "$CLI" apply --force --file "$work/export"
step "$CLI" get all export-again --project demo-project
step diff -r export export-again && echo "the two exports are identical"
