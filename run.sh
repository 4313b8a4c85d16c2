#!/usr/bin/env bash
# Builds and runs the game: a window where there is a display, otherwise a
# headless demo of the sandbox scene. Extra arguments go to velnor.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ $# -eq 0 ]; then
  demo_dir=$(mktemp -d)
  echo "No display: running the sandbox scene headless for 6 seconds (player data in $demo_dir)."
  ./build/release/velnor --headless --scene sandbox --seconds 6 --input tests/data/sandbox_taps.txt \
    --data-dir "$demo_dir" --clock "2026-12-23 10:00:00"
  echo "The settings store after the run:"
  exec ./build/release/velnor store dump --data-dir "$demo_dir"
fi
exec ./build/release/velnor "$@"
