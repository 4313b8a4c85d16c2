#!/bin/sh
# docs/preview.gif: a few seconds of the coin level as the headless runner
# draws them (its committed script, a screenshot every other frame), put
# together by ffmpeg at half size. Not run by CI; needs ffmpeg
# (apt-get install ffmpeg).
#
# usage: tools/make_preview.sh [BUILD_DIR]   (default build/release)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
velnor=${1:-$root/build/release}/velnor
script=$root/tests/data/levels/level2_three_stars.txt
from=2 seconds=6 fps=15
lang=${VELNOR_LANG:-en}  # the picture's language (zh or en), not the machine's
command -v ffmpeg >/dev/null || { echo "make_preview: ffmpeg is needed (apt-get install ffmpeg)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The script's own events and a screenshot every 1/fps s, in time order.
awk -v from="$from" -v n="$((seconds * fps))" -v fps="$fps" \
    'BEGIN { for (i = 0; i < n; ++i) printf "%.4f screenshot f%04d\n", from + i / fps, i }' >"$tmp/shots.txt"
grep -v -e '^#' -e '^[[:space:]]*$' "$script" | cat - "$tmp/shots.txt" | sort -s -g -k1,1 >"$tmp/script.txt"
mkdir "$tmp/frames" "$tmp/data"
"$velnor" --headless --lang "$lang" --scene level2 --seconds "$((from + seconds + 1))" --input "$tmp/script.txt" \
    --data-dir "$tmp/data" --clock "2026-12-23 10:00:00" --screenshot-dir "$tmp/frames" >/dev/null

# One palette for the whole clip keeps the colours steady from frame to frame.
ffmpeg -loglevel error -y -framerate "$fps" -i "$tmp/frames/f%04d.png" \
    -vf "scale=240:-1:flags=lanczos,split[a][b];[a]palettegen=max_colors=64:stats_mode=diff[p];[b][p]paletteuse=dither=none:diff_mode=rectangle" \
    -loop 0 "$root/docs/preview.gif"
ls -l "$root/docs/preview.gif"
