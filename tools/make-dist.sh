#!/usr/bin/env bash
# make-dist.sh <build root>: packs <root>/dist/lindrel-VERSION-win32.zip from
# the Windows tree's Lindrel.exe and storm.dll, the user guide as README.txt
# and the licence, both with Windows line ends. VERSION is the project's
# version in the top CMakeLists.txt, as the Windows tree was configured with.
set -euo pipefail

source_root="$(cd "$(dirname "$0")/.." && pwd)"
root="$(realpath -m "${1:?usage: make-dist.sh <build root>}")"
tree="$root/win32"

cache="$tree/CMakeCache.txt"
if [ ! -f "$cache" ]; then
  echo "make-dist: $tree is not configured; run make build first" >&2
  exit 1
fi
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cache")"
if [ -z "$version" ]; then
  echo "make-dist: no project version in $cache" >&2
  exit 1
fi
for binary in Lindrel.exe storm.dll; do
  if [ ! -f "$tree/bin/$binary" ]; then
    echo "make-dist: $tree/bin/$binary is missing; run make build first" >&2
    exit 1
  fi
done
strip="$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$cache")"

mkdir -p "$root/dist"
stage="$(mktemp -d "$root/dist/.stage.XXXXXX")"
trap 'rm -rf "$stage"' EXIT

cp "$tree/bin/Lindrel.exe" "$tree/bin/storm.dll" "$stage/"
# The symbol tables serve only a debugger; the tree keeps them.
if [ -n "$strip" ] && [ -x "$strip" ]; then
  "$strip" --strip-all "$stage/Lindrel.exe" "$stage/storm.dll"
fi
sed 's/\r*$/\r/' "$source_root/docs/user-guide.txt" >"$stage/README.txt"
sed 's/\r*$/\r/' "$source_root/LICENSE" >"$stage/LICENSE"

# The same inputs give the same zip: fixed order, no extra attributes, and
# every file dated by the last commit when there is one.
stamp="$(git -C "$source_root" log -1 --format=%ct 2>/dev/null || true)"
if [ -n "$stamp" ]; then
  touch -d "@$stamp" "$stage"/*
fi

zip_name="lindrel-$version-win32.zip"
(cd "$stage" && zip -q -X -D "$zip_name" Lindrel.exe storm.dll README.txt LICENSE)
mv -f "$stage/$zip_name" "$root/dist/$zip_name"
echo "make-dist: $root/dist/$zip_name"
