#!/usr/bin/env bash
# Builds and runs the game: a window where there is a display, otherwise a
# headless demo: a new player's first session played by its script (start
# screen, agreement, login, level select, a level with a revive, and back).
# Extra arguments go to velnor.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ $# -eq 0 ]; then
  demo_dir=$(mktemp -d)
  echo "No display: a new player's first session, played headless by its script (player data in $demo_dir)."
  ./build/release/velnor --headless --seconds 30 --input tests/data/levels/new_player_flow.txt \
    --data-dir "$demo_dir" --clock "2026-12-23 10:00:00"
  echo "The settings store after the run:"
  exec ./build/release/velnor store dump --data-dir "$demo_dir"
fi
exec ./build/release/velnor "$@"
