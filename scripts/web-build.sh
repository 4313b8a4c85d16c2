#!/usr/bin/env bash
# Builds the game for browsers (WebAssembly, into build/web/site) and, on
# request, tests it in headless Chromium or serves it on this machine:
#   scripts/web-build.sh [--test] [--serve [PORT]] [--bind ADDRESS]
# The libraries come from Debian's source packages (scripts/web-deps.sh),
# built once into build/web-deps/prefix and reused while their recipe holds.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
run_tests=0 serve=0 port=8080 bind=127.0.0.1
while [ $# -gt 0 ]; do
  case "$1" in
    --test) run_tests=1 ;;
    --serve) serve=1; if [[ "${2:-}" =~ ^[0-9]+$ ]]; then port=$2; shift; fi ;;
    --bind) bind=$2; shift ;;
    *) echo "usage: $0 [--test] [--serve [PORT]] [--bind ADDRESS]" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh --web
scripts/web-deps.sh
# Debian's acorn lives where a Node from elsewhere does not look.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export EMCC_SKIP_SANITY_CHECK=1
emcmake cmake --preset web >/dev/null
cmake --build --preset web
echo "web: $(du -b build/web/site/velnor.wasm | cut -f1) bytes of WebAssembly in build/web/site"

if [ "$run_tests" = 1 ]; then
  # The tests compare with the desktop build's headless run and store dump.
  scripts/install-deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release --target velnor
  (cd web/tests && npm ci --no-audit --no-fund --loglevel=error && npm test)
fi

if [ "$serve" = 1 ]; then
  echo "Velnor is served at http://$bind:$port/ (Ctrl-C stops it)"
  exec python3 -m http.server --bind "$bind" --directory build/web/site "$port"
fi
