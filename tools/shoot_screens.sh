#!/bin/sh
# Screenshots of the interface in both languages, into docs/ as NAME-zh.png
# and NAME-en.png: a new player's first session (start, login, level select,
# the revive dialog, the advert, the finish), the game-over panels and the
# coin level's opening and finish. Usage: tools/shoot_screens.sh [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release}/velnor
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shoot() {  # scene seconds script
    for lang in zh en; do
        rm -rf "$tmp/data" "$tmp/shots"
        "$bin" --headless --scene "$1" --seconds "$2" --input "$root/docs/$3" --lang "$lang" \
            --data-dir "$tmp/data" --clock "2026-12-23 10:00:00" --screenshot-dir "$tmp/shots" >/dev/null
        for f in "$tmp/shots"/*.png; do
            name=$(basename "$f" .png)
            mv "$f" "$root/docs/$name-$lang.png"
        done
    done
}
shoot start 29 shots-flow.txt
shoot game 6 shots-gameover.txt
shoot level2 26 shots-level2.txt
