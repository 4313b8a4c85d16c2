#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time:
#
#     scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# Default: 60 s for every target, as many at once as there are cores
# (FUZZ_JOBS overrides). Each target starts from a copy of its committed
# corpus in build/fuzz/run/<target>/corpus, which keeps what the run added;
# fuzz/corpus itself is never grown. Exits non-zero when any target crashed,
# leaked, timed out or ran out of memory; the input that did it is written to
# build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(input_script headless_run scene_load sdk_messages settings_store game_services text_conversions mission_data)
declare -A max_len=([input_script]=4096 [headless_run]=2048 [scene_load]=16384 [sdk_messages]=4096
                    [settings_store]=32768 [game_services]=4096 [text_conversions]=1024 [mission_data]=8192)

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]; targets: ${all[*]}" >&2
  exit 2
fi
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  [ -n "${max_len[$t]:-}" ] || { echo "fuzz.sh: unknown target \"$t\" (${all[*]})" >&2; exit 2; }
done

scripts/install-deps.sh
scripts/install-fuzz-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

jobs=${FUZZ_JOBS:-$(nproc)}
run=build/fuzz/run
findings=build/fuzz/findings
# The targets' scratch files (stores, services files) on a RAM disk where
# there is one: their fsyncs are then cheap.
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root=$PWD/$run

fuzz_one() {
  local t=$1 dir=$run/$1
  rm -rf "$dir" "$findings/$t"
  mkdir -p "$dir/corpus" "$findings/$t"
  local scratch
  scratch=$(mktemp -d "$scratch_root/velnor-fuzz-$t.XXXXXX")
  cp fuzz/corpus/"$t"/* "$dir/corpus/"
  local dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  local rc=0
  TMPDIR="$scratch" "build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" "${dict[@]}" -artifact_prefix="$findings/$t/" -print_final_stats=1 \
    "$dir/corpus" >"$dir/log" 2>&1 || rc=$?
  rm -rf "$scratch"
  echo "$rc" >"$dir/rc"
}

echo "Fuzzing ${targets[*]} for ${seconds} s each, ${jobs} at a time"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
wait

status=0
printf '\n%-18s %12s  %s\n' target executions result
for t in "${targets[@]}"; do
  dir=$run/$t
  rc=$(cat "$dir/rc")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  [ -n "$execs" ] || execs=$(grep -oE '^#[0-9]+' "$dir/log" | tail -1 | tr -d '#' || true)
  result=ok
  if [ "$rc" != 0 ]; then
    status=1
    result=$(grep -m1 -E 'ERROR: |runtime error|property failed' "$dir/log" || echo "exit code $rc")
  fi
  printf '%-18s %12s  %s\n' "$t" "${execs:-0}" "$result"
done
if [ "$status" != 0 ]; then
  echo
  for t in "${targets[@]}"; do
    [ "$(cat "$run/$t/rc")" = 0 ] && continue
    echo "=== $t: the end of $run/$t/log; the input is in $findings/$t/"
    tail -n 60 "$run/$t/log"
  done
fi
exit "$status"
