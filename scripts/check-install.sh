#!/usr/bin/env bash
# Installs the release build into an empty prefix and plays the new player's
# script with the installed copy while the source and build trees are hidden
# (a tmpfs over them, in a mount namespace of its own): its log and store must
# be the build tree's. Run after ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install build/release --prefix "$work/prefix" >/dev/null
cp tests/data/levels/new_player_flow.txt "$work/script.txt"
run=(--headless --seconds 30 --input "$work/script.txt" --clock "2026-12-23 10:00:00")

build/release/velnor "${run[@]}" --data-dir "$work/tree-data" >"$work/tree.log" 2>&1
installed=("$work/prefix/bin/velnor" "${run[@]}" --data-dir "$work/installed-data")
hidden="mount -t tmpfs none $(printf %q "$repo") && exec$(printf ' %q' "${installed[@]}")"
if unshare -rm true 2>/dev/null; then
  unshare -rm sh -c "$hidden" >"$work/installed.log" 2>&1
else
  echo "check-install: no mount namespace here; the installed copy runs with the source tree in view" >&2
  "${installed[@]}" >"$work/installed.log" 2>&1
fi

build/release/velnor store dump --data-dir "$work/tree-data" >"$work/tree.store"
build/release/velnor store dump --data-dir "$work/installed-data" >"$work/installed.store"
if ! diff -u "$work/tree.log" "$work/installed.log" || ! diff -u "$work/tree.store" "$work/installed.store"; then
  echo "check-install: the installed copy played differently from the build tree" >&2
  exit 1
fi
echo "check-install: the installed copy ($(wc -l <"$work/installed.log") log lines, $(grep -c : "$work/installed.store") stored keys) plays as the build tree"
