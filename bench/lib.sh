# Sourced by the bench scripts that talk to a loopback server.

# Runs a server command that prints "listening on URL" once ready, in a
# scratch directory ($work) holding HOME; sets $server_pid and $url. The
# server is stopped and $work removed at exit.
start_server() {
  work=$(mktemp -d)
  trap 'kill "${server_pid:-}" 2>/dev/null || true; wait "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
  export HOME="$work/home"
  mkdir -p "$HOME"
  "$@" >"$work/server.out" &
  server_pid=$!
  for _ in $(seq 200); do grep -q '^listening on ' "$work/server.out" 2>/dev/null && break; sleep 0.05; done
  url=$(sed -n 's/^listening on //p' "$work/server.out")
  [ -n "$url" ] || { echo "$1 did not start"; exit 1; }
}

# Starts $STANDIN on a free loopback port with user "bench" and a fresh key
# ($key), extra flags passed on, as start_server does.
start_standin() {
  key="bench-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
  start_server "$STANDIN" --port 0 "$@" --user "bench:$key"
}

# Signs $CLI in to the stand-in; standard input answers its questions.
login_cli() { "$CLI" login --username bench --key "$key" --url "$url" >/dev/null; }

# Prints "<seconds> <max RSS kB>" of the best of RUNS runs of the command, from
# /usr/bin/time; `prepare` runs untimed first. Standard output goes to
# $MEASURE_OUT (default $work/out), standard error to $work/err.
noop() { :; }
measure() {
  local prepare=$1 best=""
  shift
  for _ in $(seq "$RUNS"); do
    $prepare
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"${MEASURE_OUT:-$work/out}" 2>"$work/err" || { cat "$work/err"; exit 1; }
    local line
    line=$(cat "$work/time")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN{exit !(a<b)}'; then best=$line; fi
  done
  echo "$best"
}
# One line of the results table: name, seconds, peak memory in kB.
row() { awk -v n="$1" -v t="$2" -v m="$3" 'BEGIN {printf "%-34s %8s s %9.1f MB\n", n, t, m / 1024}'; }

now() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
