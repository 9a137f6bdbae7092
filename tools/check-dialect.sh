#!/usr/bin/env bash
# The product code's names carry no mark of their own: a member is named
# bare, in mixedCase, like any other variable. Names every line that holds
# a name ending in an underscore and fails when there is one.
#   bash tools/check-dialect.sh
set -uo pipefail

cd "$(dirname "$0")/.." || exit 1
folders=(app ui archive commands storm)

found="$(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 grep -nE '\b[a-z][A-Za-z0-9]*_\b')"
if [ -z "$found" ]; then
  echo "dialect: no name in ${folders[*]} ends in an underscore"
  exit 0
fi
echo "dialect: these names end in an underscore; a member is named bare:"
sed 's/^/  /' <<<"$found"
exit 1
