#!/usr/bin/env bash
# The commit-msg hook takes the house form and refuses the rest: each case
# is a message and whether the hook must take it.
set -uo pipefail
hook="$(dirname "$0")/../../tools/hooks/commit-msg"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

subject72="$(printf 'x%.0s' $(seq 72))"
failures=0
check() {
  local want="$1" name="$2" text="$3"
  printf '%b' "$text" >"$work/message"
  if sh "$hook" "$work/message" 2>/dev/null; then got=take; else got=refuse; fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: the hook should $want it, and did not"
    failures=$((failures + 1))
  fi
}

check take "a subject alone" "storm: reads check each piece whole\n"
check take "a subject and a body" "storm: reads check each piece whole\n\nThe body says why.\n"
check take "72 characters" "$subject72\n"
check take "comment lines git strips" "# Please enter the commit message\nui: the wait cursor\n# more help\n"
check take "72 characters of UTF-8 letters" "$(printf 'é%.0s' $(seq 72))\n"
check refuse "73 characters" "${subject72}y\n"
check refuse "a subject of two lines" "storm: reads check\neach piece whole\n"
check refuse "an empty subject" "\n\nbody only\n"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "commit-msg: every case as it should be"
