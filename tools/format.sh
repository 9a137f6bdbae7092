#!/usr/bin/env bash
# The product code (app ui archive commands storm) in the one layout of the
# root .clang-format; tests, tools and benchmarks keep theirs.
#   bash tools/format.sh           formats those folders' .cpp and .h files
#   bash tools/format.sh --check   changes nothing: names every file whose
#                                  layout differs and fails when there is one
set -uo pipefail

cd "$(dirname "$0")/.." || exit 1
folders=(app ui archive commands storm)

if [ "${1:-}" != "--check" ]; then
  find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i
  exit
fi

count="$(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) | wc -l)"
report="$(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror 2>&1)"
status=$?
if [ "$status" -eq 0 ]; then
  echo "format: the $count files of ${folders[*]} match .clang-format"
  exit 0
fi
drifted="$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)"
if [ -z "$drifted" ]; then
  # Not a layout difference: clang-format itself could not run.
  echo "$report" | tail -n 30
  echo "format: clang-format failed (status $status)"
  exit 1
fi
echo "format: these files differ from .clang-format; make format mends them:"
sed 's/^/  /' <<<"$drifted"
exit 1
