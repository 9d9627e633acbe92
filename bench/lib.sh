# Sourced by the bench scripts that talk to the stand-in server.

# Makes a scratch directory ($work) holding HOME, and starts $STANDIN on a free
# loopback port with user "bench" and a fresh key ($key), extra flags passed on;
# sets $server_pid and $url. The server is stopped and $work removed at exit.
start_standin() {
  work=$(mktemp -d)
  trap 'kill "${server_pid:-}" 2>/dev/null || true; wait "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
  export HOME="$work/home"
  mkdir -p "$HOME"
  key="bench-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
  "$STANDIN" --port 0 "$@" --user "bench:$key" >"$work/standin.out" &
  server_pid=$!
  for _ in $(seq 200); do grep -q '^listening on ' "$work/standin.out" 2>/dev/null && break; sleep 0.05; done
  url=$(sed -n 's/^listening on //p' "$work/standin.out")
  [ -n "$url" ] || { echo "stand-in server did not start"; exit 1; }
}

# Signs $CLI in to the stand-in; standard input answers its questions.
login_cli() { "$CLI" login --username bench --key "$key" --url "$url" >/dev/null; }

now() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
