#!/usr/bin/env bash
# Runs a Windows test program under Wine with two small drives made for it:
# a tmpfs of 1 MiB (a disk that fills in the middle of a write) and an empty
# read-only one (a folder that cannot be written). Their letters go to the
# program in LINDREL_FULL_DRIVE and LINDREL_READONLY_DRIVE; where they cannot
# be mounted (it takes root), LINDREL_TEST_DRIVES_MISSING says why and the
# tests that need them skip. Everything made here goes again at the end.
# Usage: with-test-drives.sh <program.exe> [arguments]
set -uo pipefail
: "${WINEPREFIX:?with-test-drives.sh needs WINEPREFIX}"
devices="$WINEPREFIX/dosdevices"
work="$(mktemp -d /tmp/lindrel-drives.XXXXXX)"
full_letter=""
readonly_letter=""
mounted=()

cleanup() {
  [ -n "$full_letter" ] && rm -f "$devices/$full_letter"
  [ -n "$readonly_letter" ] && rm -f "$devices/$readonly_letter"
  for dir in "${mounted[@]}"; do umount "$dir" 2>/dev/null || umount -l "$dir" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

free_letter() {
  for letter in q r s t u v w x y; do
    if [ ! -e "$devices/$letter:" ] && [ ! -L "$devices/$letter:" ] && [ "$letter:" != "${1:-}" ]; then
      echo "$letter:"
      return 0
    fi
  done
  return 1
}

mkdir -p "$work/full" "$work/readonly"
if ! mount -t tmpfs -o size=1m,mode=0777 lindrel-full "$work/full" 2>"$work/why"; then
  export LINDREL_TEST_DRIVES_MISSING="cannot mount a small tmpfs: $(head -c 200 "$work/why")"
elif mounted+=("$work/full") && ! mount -t tmpfs -o ro,size=64k lindrel-readonly "$work/readonly" 2>"$work/why"; then
  export LINDREL_TEST_DRIVES_MISSING="cannot mount a read-only tmpfs: $(head -c 200 "$work/why")"
else
  mounted+=("$work/readonly")
  full_letter="$(free_letter)" && readonly_letter="$(free_letter "$full_letter")" || {
    echo "with-test-drives.sh: no free drive letter in $devices" >&2
    exit 1
  }
  ln -s "$work/full" "$devices/$full_letter"
  ln -s "$work/readonly" "$devices/$readonly_letter"
  export LINDREL_FULL_DRIVE="$full_letter" LINDREL_READONLY_DRIVE="$readonly_letter"
fi

wine "$@"
