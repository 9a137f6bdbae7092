#!/usr/bin/env bash
# Installs what building and testing Lindrel needs, once: Debian packages that
# are missing (with the i386 architecture for wine32), static i686 builds of
# libbz2 and libdeflate from Debian's own source packages under build/deps,
# and a quiet private Wine prefix in the build folder (build/ unless given).
# Safe to run again; it only acts on what is missing.
#   bash tools/setup.sh [BUILD_DIR]
# The screen gets one line for each step it takes; what the steps' tools
# print goes to BUILD_DIR/setup.log, whose last lines are shown when a step
# fails. sudo, where it is needed, asks for its password on the terminal.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"

mkdir -p "$build"
log="$(realpath "$build")/setup.log"
exec 3>&1 >>"$log" 2>&1
step() {
  echo "setup: $*" >&3
  echo "== $(date '+%F %T') setup: $*" >&2
}
failed() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 30 "$log" >&3
    echo "setup: failed (status $status); all of its output is in $log" >&3
  fi
}
trap failed EXIT

packages=(
  build-essential cmake make git
  g++-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386 fonts-wine xvfb x11-utils xdotool imagemagick libxfixes-dev
  googletest libgtest-dev libbenchmark-dev zlib1g-dev
  clang libclang-rt-14-dev valgrind zip unzip
  libbz2-dev libdeflate-dev dpkg-dev clang-format
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    step "adding the i386 architecture (for wine32)"
    as_root dpkg --add-architecture i386
  fi
  step "installing ${missing[*]} as root (apt-get update and install)"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# libbz2 and libdeflate for the Windows build. Debian ships no mingw build of
# either, so we build its own source packages statically for i686, pinned to
# the versions this release ships (the native build uses the same versions
# through libbz2-dev and libdeflate-dev; the check below holds them equal).
deps="${LINDREL_DEPS:-$build/deps}"
source_pins=(bzip2=1.0.8-5 libdeflate=1.14-1)
mingw_cc=i686-w64-mingw32-gcc-posix
mingw_ar=i686-w64-mingw32-ar

built_pin() { cat "$deps/i686/$1.version" 2>/dev/null || true; }

# Source entries for the suites we install from: each deb822 stanza of
# type deb also gets deb-src (the way the i386 architecture is added, once).
add_source_entries() {
  local sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$sources" ]; then
    if ! grep -q '^Types:.*deb-src' "$sources"; then
      step "adding deb-src to $sources (for apt-get source)"
      as_root sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
    fi
  elif ! grep -q '^deb-src ' /etc/apt/sources.list; then
    step "adding deb-src lines to /etc/apt/sources.list (for apt-get source)"
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | as_root tee -a /etc/apt/sources.list >/dev/null
  fi
  # The source lists, unless an earlier update fetched them.
  if ! apt-cache showsrc bzip2 2>/dev/null | grep -q '^Package:'; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  fi
}

# Fetches and unpacks Debian's source of package=version into $deps/src,
# after checking that the native -dev package comes from the same version.
fetch_source() {
  local pin="$1" dev="$2" package="${1%%=*}" version="${1##*=}"
  local native
  native=$(dpkg-query -W -f='${source:Version}' "$dev")
  if [ "$native" != "$version" ]; then
    echo "setup: $dev comes from $package $native, but the Windows build is pinned to $version" >&2
    exit 1
  fi
  step "building $package $version (Debian's source package) for i686 mingw in $deps"
  rm -rf "$deps/src/$package"
  mkdir -p "$deps/src/$package"
  if ! (cd "$deps/src/$package" && apt-get source -q "$pin") >"$deps/src/$package.log" 2>&1; then
    cat "$deps/src/$package.log" >&2
    echo "setup: apt-get source $pin failed" >&2
    exit 1
  fi
  # The unpacked tree: the one directory apt-get source made.
  find "$deps/src/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

build_bzip2() {
  local pin="$1" tree
  tree=$(fetch_source "$pin" libbz2-dev)
  # The library only, without its FILE* functions: a DLL has no use for
  # them, and they would pull in stdio imports.
  make -s -C "$tree" libbz2.a CC="$mingw_cc" AR="$mingw_ar" RANLIB=i686-w64-mingw32-ranlib \
    CFLAGS="-O2 -D_FILE_OFFSET_BITS=64 -DBZ_NO_STDIO"
  mkdir -p "$deps/i686/include" "$deps/i686/lib"
  cp "$tree/bzlib.h" "$deps/i686/include/"
  cp "$tree/libbz2.a" "$deps/i686/lib/"
}

build_libdeflate() {
  local pin="$1" tree
  tree=$(fetch_source "$pin" libdeflate-dev)
  # Its makefile names the static library for mingw libdeflatestatic.lib.
  make -s -C "$tree" libdeflatestatic.lib CC="$mingw_cc" AR="$mingw_ar" CFLAGS="-O2"
  mkdir -p "$deps/i686/include" "$deps/i686/lib"
  cp "$tree/libdeflate.h" "$deps/i686/include/"
  cp "$tree/libdeflatestatic.lib" "$deps/i686/lib/libdeflate.a"
}

for pin in "${source_pins[@]}"; do
  package="${pin%%=*}"
  if [ "$(built_pin "$package")" = "$pin" ]; then continue; fi
  add_source_entries
  "build_$package" "$pin"
  echo "$pin" >"$deps/i686/$package.version"
done

# A private, quiet Wine prefix: no Mono or Gecko prompts, no debug noise.
source "$root/tools/wine-env.sh" "$build"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step "preparing the Wine prefix in $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i || true
  wineserver -w || true
fi
