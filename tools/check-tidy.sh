#!/usr/bin/env bash
# Two rules of the product code's dialect that need a compiler's eyes:
# every body of if, else, for, while and do stands in braces, and no name
# shadows another (a parameter or local never takes a member's name).
# clang-tidy reads each product source as its tree compiles it: the
# Windows tree's for all of them (through the mingw compiler's own C++
# headers), the native tree's for storm's core again, whose POSIX side
# only it compiles. Names every place that breaks a rule and fails when
# there is one, or when clang-tidy cannot read a source.
#   bash tools/check-tidy.sh BUILD_DIR   once both trees are configured
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"
product='(app|ui|archive|commands|storm)'

# The product sources a tree's compile commands name, one a line.
sources() {
  grep -oE "\"file\": \"$root/$product/[^\"]*\.cpp\"" "$1/compile_commands.json" |
    sed 's/^"file": "//; s/"$//' | sort -u
}

for tree in "$build/win32" "$build/native"; do
  if [ -z "$(sources "$tree" 2>/dev/null)" ]; then
    echo "tidy: $tree/compile_commands.json names no product source; configure the trees first (make build)"
    exit 1
  fi
done

# clang-tidy finds the mingw compiler's C runtime but not its C++ headers:
# those are taken from the compiler itself.
mingw_cxx="$(grep -m1 -oE '"command": "[^ "]*g\+\+[^ "]*' "$build/win32/compile_commands.json" | sed 's/^"command": "//')"
mingw_headers=()
while read -r dir; do
  mingw_headers+=("--extra-arg=-isystem$dir")
done < <("$mingw_cxx" -xc++ -E -v - </dev/null 2>&1 |
  sed -n '/^#include <...> search starts here:/,/^End of search list./p' | sed -n 's/^ \(.*\/c++.*\)$/\1/p')

# Each source alone, with the tree and clang-tidy's extra arguments given.
tidy() {
  local tree="$1"
  shift
  xargs -P "${JOBS:-$(nproc)}" -I{} clang-tidy --quiet -p "$tree" "$@" --extra-arg=-Wshadow-all \
    --checks='-*,readability-braces-around-statements,clang-diagnostic-shadow*' \
    --header-filter="^$root/$product/" {} 2>&1
}

report="$(
  sources "$build/win32" | tidy "$build/win32" "${mingw_headers[@]}"
  sources "$build/native" | grep "^$root/storm/" | tidy "$build/native"
)"
if grep -qE ': error: ' <<<"$report"; then
  grep -E ': error: ' <<<"$report" | sort -u | tail -n 30
  echo "tidy: clang-tidy could not read the sources above"
  exit 1
fi
broken="$(sed -n "s|^$root/\([^:]*:[0-9]*\):[0-9]*: warning: \(.*\) \[.*\]$|\1: \2|p" <<<"$report" | sort -u)"
if [ -z "$broken" ]; then
  echo "tidy: in app ui archive commands storm every body stands in braces and no name shadows another"
  exit 0
fi
echo "tidy: these places break the dialect (braces around every body, no shadowing):"
sed 's/^/  /' <<<"$broken"
exit 1
