#!/usr/bin/env bash
# shipped-486.sh <build root> <objdump> <gated list>
# Packs the release zip as `make dist` does and runs check-486.sh on the
# Lindrel.exe and storm.dll inside it, each with its unstripped twin from
# the Windows tree for the functions' bounds.
set -uo pipefail
root="$1" objdump="$2" gated="$3"
here="$(cd "$(dirname "$0")" && pwd)"
source_root="$(cd "$here/../.." && pwd)"

bash "$source_root/tools/make-dist.sh" "$root" >/dev/null || { echo "FAIL: make-dist.sh failed"; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/win32/CMakeCache.txt")"
zip="$root/dist/lindrel-$version-win32.zip"
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" Lindrel.exe storm.dll -d "$unpacked" || { echo "FAIL: no Lindrel.exe and storm.dll in $zip"; exit 1; }
echo "the binaries of $zip"
bash "$here/check-486.sh" "$objdump" "$gated" \
  "$unpacked/Lindrel.exe" "$root/win32/bin/Lindrel.exe" "$unpacked/storm.dll" "$root/win32/bin/storm.dll"
