#!/bin/sh
# The engine speaks no game words: no quoted tag, object, sprite or scene name
# of the game in platform/ code (comments aside). The game hands them over
# from app/ (its look, its clips).
# usage: engine_words_check.sh SOURCE_DIR
set -eu
words='coin|door|dart|bubble|elastic|star|heart|lock|cloud|music_on|music_off|Player|terminalpoint|boxdeadparticle|playerbody|game|level[0-9]'
found=$(grep -rnE "\"($words)\"" "$1/platform" --include='*.cpp' --include='*.h' | grep -vE '^[^:]*:[0-9]+:[[:space:]]*//' || true)
if [ -n "$found" ]; then
    echo "game words in platform/:" >&2
    echo "$found" >&2
    exit 1
fi
