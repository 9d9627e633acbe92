#!/usr/bin/env bash
# One Tab on project ids with a warm completion cache (no sign-in, no request)
# beside /bin/true, in the same run: what a user waits for at every Tab.
# Usage: bench/completion/run.sh [path/to/vorlane-cli]   (default: build/vorlane-cli)
set -euo pipefail
cd "$(dirname "$0")/../.."
CLI=${1:-build/vorlane-cli}
STANDIN=${STANDIN:-build/tools/standin/vorlane-standin}
N=${N:-300}      # processes per sample
ROUNDS=${ROUNDS:-7}
source bench/lib.sh

start_standin
login_cli </dev/null
for i in $(seq 1 20); do
  curl -s -o /dev/null -X POST "$url/v1/config/projects/proj-$i" \
    -H "Authorization: Bearer $(curl -s -X POST "$url/v1/config/login?cli=true" \
      -d "{\"user\":\"bench\",\"key\":\"$key\"}" | sed 's/.*"token":"\([^"]*\)".*/\1/')" \
    -d "{\"id\":\"proj-$i\",\"name\":\"proj-$i\"}"
done
export VORLANE_COMPLETION_CACHE=3600
warm=$("$CLI" __complete --project '')
[ "$(grep -c '^proj-' <<<"$warm")" -eq 20 ] || { echo "completion did not list the projects: $warm"; exit 1; }

sample() {  # the mean microseconds of one process over N runs
  local start end
  start=$(now)
  for ((i = 0; i < N; i++)); do "$@" >/dev/null 2>&1; done
  end=$(now)
  echo $(( (end - start) / N / 1000 ))
}

t_all="" c_all="" u_all=""
for ((r = 0; r < ROUNDS; r++)); do
  t_all+="$(sample /bin/true) "
  c_all+="$(sample "$CLI" __complete --project '') "
done
# The same Tab without the cache: a sign-in and a request each time.
u_all="$(VORLANE_COMPLETION_CACHE=0 N=$((N / 10)) sample "$CLI" __complete --project '')"
t=$(tr ' ' '\n' <<<"$t_all" | grep . | median)
c=$(tr ' ' '\n' <<<"$c_all" | grep . | median)
awk -v t="$t" -v c="$c" -v u="$u_all" 'BEGIN {
  printf "/bin/true                     %6d us\n", t
  printf "project ids, warm cache       %6d us  %5.2fx /bin/true\n", c, c / t
  printf "project ids, no cache         %6d us  %5.2fx /bin/true\n", u, u / t
}'
