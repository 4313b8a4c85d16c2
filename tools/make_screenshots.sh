#!/bin/sh
# Every screen of the game as docs/screens/*.png, from the headless runner's
# screenshots: the committed level scripts are played with screenshot events
# added at the moments worth showing, on a fixed clock and a fresh store, so
# the pictures come out the same at every run. Also remakes the older
# pictures in docs/ from their docs/shots-*.txt scripts.
#
# usage: tools/make_screenshots.sh [BUILD_DIR]   (default build/release)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
velnor=${1:-$root/build/release}/velnor
levels=$root/tests/data/levels
out=$root/docs/screens
clock="2026-12-23 10:00:00"
lang=${VELNOR_LANG:-en}  # the pictures' language (zh or en), not the machine's
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# shoot SCENE SECONDS SCRIPT [DATA_DIR] -- "TIME NAME"...: plays SCRIPT (may be
# /dev/null) with a screenshot NAME at each TIME added in order.
shoot() {
    scene=$1 seconds=$2 script=$3 data=$4
    shift 5
    for shot in "$@"; do echo "${shot% *} screenshot ${shot#* }"; done >"$tmp/shots.txt"
    grep -v -e '^#' -e '^[[:space:]]*$' "$script" | cat - "$tmp/shots.txt" | sort -s -g -k1,1 >"$tmp/script.txt"
    [ -n "$data" ] || data=$(mktemp -d -p "$tmp")
    "$velnor" --headless --lang "$lang" --scene "$scene" --seconds "$seconds" --input "$tmp/script.txt" --data-dir "$data" \
        --clock "$clock" --screenshot-dir "$out" >/dev/null
}

# A new player: the start screen, login, level select, the first death (the
# burst and flash of its first frames) and the revive dialog.
shoot start 12 "$levels/new_player_flow.txt" "" -- "1.5 start" "4.3 login" "6.3 level-select" \
    "11.03 death" "11.45 revive"

# Each level in play, a little before the middle of its finishing script.
shoot game 8 "$levels/game_finish.txt" "" -- "6 play-game"
for script in level1_three_stars level2_three_stars level3_three_stars level4_two_stars level5_finish level6_three_stars \
    level7_finish level8_finish level9_finish; do
    scene=${script%%_*}
    last=$(grep -v '^#' "$levels/$script.txt" | tail -1 | cut -d' ' -f1)
    at=$(awk -v t="$last" 'BEGIN { printf "%.0f", t * 0.45 }')
    shoot "$scene" "$at.5" "$levels/$script.txt" "" -- "$at play-$scene"
done

# The finish of the coin level with all three stars, as they arrive and once
# they are all in.
last=$(grep -v '^#' "$levels/level2_three_stars.txt" | tail -1 | cut -d' ' -f1)
arrive=$(awk -v t="$last" 'BEGIN { printf "%.2f", t + 1.75 }')
done_=$(awk -v t="$last" 'BEGIN { printf "%.0f", t + 3 }')
shoot level2 "$done_.5" "$levels/level2_three_stars.txt" "" -- "$arrive finish-arriving" "$done_ finish-stars"

# No lives: level select with an empty store of lives, a level asked for.
nolives=$(mktemp -d -p "$tmp")
"$velnor" store set --data-dir "$nolives" life int 0 >/dev/null
echo "1 click first" >"$tmp/nolives.txt"
shoot levelselect 2.5 "$tmp/nolives.txt" "$nolives" -- "2.4 no-lives"

# The older pictures, from their own scripts.
"$velnor" --headless --lang "$lang" --scene start --seconds 2 --input "$root/docs/shots-start.txt" --data-dir "$(mktemp -d -p "$tmp")" \
    --clock "$clock" --screenshot-dir "$root/docs" >/dev/null
"$velnor" --headless --lang "$lang" --scene game --seconds 15 --input "$root/docs/shots-level.txt" --data-dir "$(mktemp -d -p "$tmp")" \
    --clock "$clock" --screenshot-dir "$root/docs" >/dev/null
for n in 1 6 7; do
    "$velnor" --headless --lang "$lang" --scene "level$n" --seconds 31 --input "$root/docs/shots-level$n.txt" \
        --data-dir "$(mktemp -d -p "$tmp")" --clock "$clock" --screenshot-dir "$root/docs" >/dev/null
done
ls "$out"
