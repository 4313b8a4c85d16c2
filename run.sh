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
  mkdir -p "$demo_dir/data" "$demo_dir/screenshots"
  # The new player's script, with a few screenshots along the way.
  { grep -v '^#' tests/data/levels/new_player_flow.txt
    printf '%s\n' "2.5 screenshot 1-start" "5 screenshot 2-login" "6.4 screenshot 3-level-select" \
      "9 screenshot 4-level-in-play" "12 screenshot 5-revive-dialog" "28.2 screenshot 6-level-finished" \
      "29.9 screenshot 7-back-in-level-select"
  } | sort -g -s -k1,1 > "$demo_dir/demo.txt"
  echo "No display: a new player's first session, played headless by its script (player data in $demo_dir/data)."
  ./build/release/velnor --headless --seconds 30 --input "$demo_dir/demo.txt" \
    --data-dir "$demo_dir/data" --clock "2026-12-23 10:00:00" --screenshot-dir "$demo_dir/screenshots"
  echo "The settings store after the run:"
  ./build/release/velnor store dump --data-dir "$demo_dir/data"
  echo "Screenshots of the run (PNG, 540 x 960) are in $demo_dir/screenshots:"
  ls "$demo_dir/screenshots"
  exit 0
fi
exec ./build/release/velnor "$@"
