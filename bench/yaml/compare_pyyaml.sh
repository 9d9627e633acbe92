#!/usr/bin/env bash
# Times and measures peak memory of the codec against PyYAML's libyaml-backed loader and
# dumper on the same ~50 MB spec-object stream.
# usage: compare_pyyaml.sh BUILD_DIR [MB]
set -euo pipefail

build=${1:?usage: compare_pyyaml.sh BUILD_DIR [MB]}
mb=${2:-50}
tool="$build/bench/yaml/yaml-bench-tool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/stream.yaml"

"$tool" gen "$file" "$mb"
echo "stream: $(stat -c %s "$file") bytes"

# Runs a command under GNU time and prints its own report plus wall time and peak RSS.
measure() {
  local label=$1
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@"
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  printf '%-28s wall %s  peak RSS %d MiB\n' "$label" "$wall" $((rss / 1024))
}

py_parse='
import sys, time, yaml
text = open(sys.argv[1], "rb").read()
t = time.monotonic()
docs = list(yaml.load_all(text, Loader=yaml.CSafeLoader))
s = time.monotonic() - t
print("parse: %d documents, %.1f MB/s" % (len(docs), len(text) / 1048576 / s))
if len(sys.argv) > 2:
    t = time.monotonic()
    out = yaml.dump_all(docs, Dumper=yaml.CSafeDumper, default_flow_style=False)
    s = time.monotonic() - t
    print("emit: %.1f MB/s" % (len(out) / 1048576 / s))
'

measure "codec parse" "$tool" parse "$file"
measure "pyyaml CSafeLoader parse" python3 -c "$py_parse" "$file"
measure "codec parse+emit" "$tool" emit "$file"
measure "pyyaml CSafe parse+emit" python3 -c "$py_parse" "$file" emit
