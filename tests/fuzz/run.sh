#!/usr/bin/env bash
# Fuzzes for a while, the three targets side by side for the time given:
# the reader core (seeds: our writer's archives of every feature, and the
# malformed-archive table), the explode decoder against a plain one (seeds:
# our implode's streams) and the list walk (fuzz-list-walk.sh beside this). What each learns stays in the build tree; each one's
# output goes to <native-build-dir>/fuzz/<target>.log. Exits non-zero when
# any finds a fault (its input is left in <native-build-dir>/fuzz/, named
# crash-*, leak-*, timeout-* ...).
# Usage: tests/fuzz/run.sh <native-build-dir> <seconds>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
bin="$build/bin"
work="$build/fuzz"

for target in storm_fuzz explode_fuzz list_walk_fuzz; do
  if [ ! -x "$bin/$target" ]; then
    echo "run.sh: no $bin/$target (the native tree needs LINDREL_FUZZ=ON and clang)" >&2
    exit 1
  fi
done

mkdir -p "$work/storm-seeds" "$work/storm-corpus"
"$bin/make_storm_seeds" "$work/storm-seeds"
"$bin/make_malformed_seeds" "$work/storm-seeds"
mkdir -p "$work/explode-seeds" "$work/explode-corpus"
"$bin/make_explode_seeds" "$work/explode-seeds"

# nothrow allocations that cannot be met return null, as they do in storm.dll.
export ASAN_OPTIONS="allocator_may_return_null=1:${ASAN_OPTIONS:-}"
# A read needs the bytes it asks for (at most 4 MiB here) and a workspace of
# at most a sector (16 MiB at the largest) and 1 MiB: one allocation beyond
# the malloc limit, or a process beyond the RSS limit (ASan's shadow and
# quarantine included), is a finding.
"$bin/storm_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=48 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/storm-corpus" "$work/storm-seeds" >"$work/storm_fuzz.log" 2>&1 &
storm=$!
# The decoders are followed no further than 24 KiB past a room of at most
# 16 KiB.
"$bin/explode_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=16 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/explode-corpus" "$work/explode-seeds" >"$work/explode_fuzz.log" 2>&1 &
explode=$!
bash "$here/fuzz-list-walk.sh" "$build" "$seconds" >"$work/list_walk_fuzz.log" 2>&1 &
list=$!

status=0
for target in storm_fuzz explode_fuzz list_walk_fuzz; do
  case $target in
    storm_fuzz) pid=$storm ;;
    explode_fuzz) pid=$explode ;;
    *) pid=$list ;;
  esac
  if wait "$pid"; then
    echo "== $target: no findings"
    grep -aE '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec)' "$work/$target.log" || true
  else
    status=1
    echo "== $target: FAILED (the end of $work/$target.log follows)"
    tail -n 60 "$work/$target.log"
  fi
done
exit $status
