#!/usr/bin/env bash
# Installs the Debian packages the build needs that are not there yet.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev
  libbullet-dev libsqlite3-dev nlohmann-json3-dev libpng-dev
  libhowardhinnant-date-dev libfmt-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  default-jdk-headless
  fonts-wqy-microhei python3-fonttools
  xvfb
  clang-tidy clang-format
)

# scripts/install-deps.sh --web: what the browser build and its page tests
# need instead (emscripten, Debian's Chromium, and the tools that unpack and
# prepare Debian's source packages).
if [ "${1:-}" = "--web" ]; then
  packages=(cmake ninja-build python3 gcc make dpkg-dev tcl emscripten chromium fonts-wqy-microhei
    python3-fonttools)
  command -v npm >/dev/null || packages+=(npm)
fi
# scripts/install-deps.sh --fuzz: what only the fuzz build needs (clang and
# its libFuzzer runtime), so that building and playing the game never pulls
# in a second compiler.
[ "${1:-}" = "--fuzz" ] && packages=(clang-14 libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
