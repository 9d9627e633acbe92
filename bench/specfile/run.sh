#!/usr/bin/env bash
# Reading a spec file of SIZE_MB megabytes (default 50) as apply does, side by
# side with PyYAML's C loader on the same file: wall time and peak memory
# (/usr/bin/time -v), best of RUNS runs (default 3).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
SIZE_MB=${SIZE_MB:-50}
RUNS=${RUNS:-3}
TOOL="$BUILD_DIR/bench/specfile/specfile-bench"
[ -x "$TOOL" ] || { echo "build specfile-bench first (cmake --build $BUILD_DIR --target specfile-bench)"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)"; exit 1; }
python3 -c 'import yaml; assert yaml.__with_libyaml__' 2>/dev/null || { echo "PyYAML with libyaml is needed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/specfile/make_specs.py "$SIZE_MB" >"$work/specs.yaml"
echo "spec file: $(du -m "$work/specs.yaml" | cut -f1) MB"

# Prints "<seconds> <max RSS kB> <output>" of the best run.
measure() {
  local best=""
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out"
    local line
    line="$(cat "$work/time") $(cat "$work/out")"
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN{exit !(a<b)}'; then best=$line; fi
  done
  echo "$best"
}
ours=$(measure "$TOOL" "$work/specs.yaml")
theirs=$(measure python3 bench/specfile/pyyaml_read.py "$work/specs.yaml")
read -r t1 m1 n1 <<<"$ours"
read -r t2 m2 n2 <<<"$theirs"
printf '%-28s %8s %10s %10s\n' "" "seconds" "peak MB" "objects"
awk -v t="$t1" -v m="$m1" -v n="$n1" 'BEGIN {printf "%-28s %8s %10.1f %10s\n", "ReadSpecObjectsFromFile", t, m / 1024, n}'
awk -v t="$t2" -v m="$m2" -v n="$n2" 'BEGIN {printf "%-28s %8s %10.1f %10s\n", "PyYAML CSafeLoader", t, m / 1024, n}'
awk -v a="$t1" -v b="$t2" -v c="$m1" -v d="$m2" 'BEGIN {
  printf "speed-up %.2fx, memory ratio %.2f\n", (a > 0 ? b / a : 0), c / d }'
