#!/usr/bin/env bash
# clang-tidy over every source file of the release build, with the checks of
# .clang-tidy as errors:   scripts/check-tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
[ -f "$build/compile_commands.json" ] || { echo "check-tidy: no $build/compile_commands.json (build it first)" >&2; exit 2; }
root=$PWD
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if run-clang-tidy -quiet -p "$build" -j "$(nproc)" \
    "^$root/(app|bench|fuzz|gameplay|level_objects|platform|progress|frontend|sdk|tests|tools|web)/.*\.cpp$" >"$log" 2>&1; then
  echo "check-tidy: clean"
else
  sed "s/\x1b\[[0-9;]*m//g" "$log" | grep -E "(warning|error):" | sort -u || tail -40 "$log"
  echo "check-tidy: the findings above (fix them, or NOLINT with the reason)" >&2
  exit 1
fi
