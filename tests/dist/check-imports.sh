#!/usr/bin/env bash
# check-imports.sh <objdump> <allowed list> <binary>...
# Fails when a binary imports a function that is not on the allowed list
# (functions Windows 95 and NT 4 both have), imports by ordinal, or was not
# linked for subsystem and OS version 4.0, the newest those systems load.
set -uo pipefail
objdump="$1" allowed="$2"
shift 2

# The allowed pairs as "dll function", the DLL in small letters.
allowed_pairs=$(sed -e 's/#.*//' "$allowed" | awk 'NF == 2 { print tolower($1), $2 } NF != 2 && NF != 0 { print "bad line: " $0 > "/dev/stderr"; exit 1 }') || exit 1

failed=0
for binary in "$@"; do
  name=$(basename "$binary")
  if ! headers=$("$objdump" -p "$binary"); then
    echo "$name: objdump could not read it"
    failed=1
    continue
  fi

  for field in MajorSubsystemVersion:4 MinorSubsystemVersion:0 MajorOSystemVersion:4 MinorOSystemVersion:0; do
    key=${field%%:*} want=${field##*:}
    got=$(awk -v key="$key" '$1 == key { print $2 }' <<<"$headers")
    if [ "$got" != "$want" ]; then
      echo "$name: $key is '${got}', not $want"
      failed=1
    fi
  done

  # objdump lists each DLL as "DLL Name: X" followed by "<hint-rva> <hint> <name>"
  # lines, or "<ordinal> <none> <none>" for an import by ordinal.
  imports=$(awk '
    /^[ \t]*DLL Name:/ { dll = tolower($3); next }
    /^[ \t]*vma:/ || /^$/ { if (!/vma:/) dll = ""; next }
    dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll, $3; next }
    dll != "" && NF >= 2 && $1 ~ /^[0-9a-f]+$/ && $2 == "<none>" { print dll, "#" $1 }
  ' <<<"$headers" | sort -u)
  count=$(grep -c . <<<"$imports")
  if ! grep -q '^kernel32\.dll ' <<<"$imports"; then
    echo "$name: no import from kernel32.dll found; the import table was not read"
    failed=1
    continue
  fi

  bad=$(comm -23 <(echo "$imports") <(echo "$allowed_pairs" | sort -u))
  if [ -n "$bad" ]; then
    echo "$name imports what Windows 95 or NT 4 lacks, or what the list does not name yet:"
    sed 's/^/  /' <<<"$bad"
    failed=1
  else
    echo "$name: $count imports, all on the list; subsystem and OS version 4.0"
  fi
done
exit $failed
