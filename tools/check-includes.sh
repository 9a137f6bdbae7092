#!/usr/bin/env bash
# Lindrel.exe and storm.dll are separate binaries that meet only through
# storm.dll's exports: the program's folders include nothing of storm/, and
# storm/ includes nothing of the program's folders. Names every include
# that crosses and fails when there is one.
#   bash tools/check-includes.sh
set -uo pipefail

cd "$(dirname "$0")/.." || exit 1
program=(app ui archive commands)

crossing() {
  local pattern="$1"
  shift
  find "$@" \( -name '*.cpp' -o -name '*.h' -o -name '*.rc' \) -print0 |
    xargs -0 grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)/"
}

found="$(crossing storm "${program[@]}"; crossing "app|ui|archive|commands|tools|tests|bench" storm)"
if [ -z "$found" ]; then
  echo "includes: ${program[*]} and storm include nothing of each other"
  exit 0
fi
echo "includes: these cross between the program and storm.dll:"
sed 's/^/  /' <<<"$found"
exit 1
