#!/usr/bin/env bash
# Builds and runs every test (and checks that the benchmark builds).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
