#!/usr/bin/env bash
# Fuzzes the reader core for a while: makes the seed corpus with our writer,
# then runs the libFuzzer target over it, keeping what it learns in the
# build tree. Exits non-zero when the fuzzer finds a crash (its input is
# left in <native-build-dir>/fuzz/, named crash-*, leak-*, timeout-* ...).
# Usage: tests/fuzz/run.sh <native-build-dir> <seconds>
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="$2"
bin="$build/bin"
work="$build/fuzz"

if [ ! -x "$bin/storm_fuzz" ]; then
  echo "run.sh: no $bin/storm_fuzz (the native tree needs LINDREL_FUZZ=ON and clang)" >&2
  exit 1
fi

mkdir -p "$work/storm-seeds" "$work/storm-corpus"
"$bin/make_storm_seeds" "$work/storm-seeds"

# nothrow allocations that cannot be met return null, as they do in storm.dll.
export ASAN_OPTIONS="allocator_may_return_null=1:${ASAN_OPTIONS:-}"
"$bin/storm_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/storm-corpus" "$work/storm-seeds"
