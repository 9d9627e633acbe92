#!/usr/bin/env bash
# Formats the C++ sources with the project's .clang-format, or with --check
# lists the files that differ and fails. Files may be named; the default is
# every tracked source. Hand-aligned tables are fenced with
# `// clang-format off` / `// clang-format on`.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
[ ${#files[@]} -gt 0 ] || exit 0
if [ $check -eq 0 ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
status=0
for f in "${files[@]}"; do
  if ! clang-format --style=file "$f" | cmp -s - "$f"; then
    echo "format: $f differs (run scripts/format.sh $f)"
    status=1
  fi
done
exit $status
