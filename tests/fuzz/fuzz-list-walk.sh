#!/usr/bin/env bash
# Fuzzes the list walk for a while: writes a few seed lists, then runs the
# libFuzzer target over them, keeping what it learns in the build tree.
# Exits non-zero when the fuzzer finds a fault (its input is left in
# <native-build-dir>/fuzz/, named crash-*, leak-*, timeout-* ...).
# Usage: tests/fuzz/fuzz-list-walk.sh <native-build-dir> <seconds>
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="$2"
bin="$build/bin"
work="$build/fuzz"

if [ ! -x "$bin/list_walk_fuzz" ]; then
  echo "fuzz-list-walk.sh: no $bin/list_walk_fuzz (the native tree needs LINDREL_FUZZ=ON and clang)" >&2
  exit 1
fi

seeds="$work/list-seeds"
mkdir -p "$seeds" "$work/list-corpus"
printf 'a.txt\r\ndir\\b.bin\r\n(listfile)\r\n' >"$seeds/names-crlf"
printf 'A.TXT\ndir/B.BIN\n\n \xe9t\xe9.txt\nmissing\n spaced name \nlast without lf' >"$seeds/mixed"
printf 'a.t\rxt\n\r\n\r\r\ndir\\b.bin' >"$seeds/carriage-returns"
printf 'a.txt\0junk\n\0\ndir\\b.bin\0\n' >"$seeds/zero-bytes"
{ head -c 299 /dev/zero | tr '\0' n; printf '\n'; head -c 300 /dev/zero | tr '\0' n; printf '\na.txt\n'; } >"$seeds/long-lines"
head -c 4096 /dev/urandom >"$seeds/noise"

export ASAN_OPTIONS="allocator_may_return_null=1:${ASAN_OPTIONS:-}"
# The walk reads small members of a small archive: an allocation beyond the
# malloc limit, or a process beyond the RSS limit, is a finding.
"$bin/list_walk_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=16 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/list-corpus" "$seeds"
