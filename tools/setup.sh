#!/usr/bin/env bash
# Installs what building and testing Lindrel needs, once: Debian packages that
# are missing (with the i386 architecture for wine32); static builds of zlib,
# libbz2 and libdeflate from Debian's own source packages under build/deps,
# for the 486 the shipped binaries run on and for the i686 of the benchmarks'
# twin tree; the mingw C runtime's start-up and support libraries from
# Debian's source, for the 486; and a quiet private Wine prefix in the build
# folder (build/ unless given). Safe to run again; it only acts on what is
# missing or was built another way.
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
  g++-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386 fonts-wine xvfb x11-utils xdotool imagemagick libxfixes-dev
  googletest libgtest-dev libbenchmark-dev zlib1g-dev
  clang libclang-rt-14-dev valgrind zip unzip
  libbz2-dev libdeflate-dev dpkg-dev patch clang-format clang-tidy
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

# The Windows build's libraries. Debian ships no mingw build of libbz2 or
# libdeflate, and its mingw zlib and C runtime are built for i686, whose
# instructions (cmov, fcomi) a 486 lacks. So each comes from Debian's own
# source package, pinned to the version of the native package beside it
# (the native tree uses those; the check below holds them equal), and is
# built as a static library for every target processor under
# $deps/<processor>. The C runtime is built for the 486 only: the i686 tree
# links the compiler's own.
deps="$(realpath -m "${LINDREL_DEPS:-$build/deps}")"
processors=(i486 i686)
mingw_cc=i686-w64-mingw32-gcc-posix
mingw_ar=i686-w64-mingw32-ar
mingw_ranlib=i686-w64-mingw32-ranlib
patches="$root/tools"

# Code generation for a processor: its instruction set, tuned for the
# processors of today. cmake/mingw-i686.cmake gives our own code the same.
processor_flags() { echo "-march=$1 -mtune=generic"; }

# package=version, and the native package whose source version it must be.
library_pins=(zlib=1:1.2.13.dfsg-1 bzip2=1.0.8-5 libdeflate=1.14-1)
runtime_pin=mingw-w64=10.0.0-3
declare -A native_package=([zlib]=zlib1g-dev [bzip2]=libbz2-dev [libdeflate]=libdeflate-dev [mingw-w64]=mingw-w64-i686-dev)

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

# Whether the native package comes from the pinned source. zlib1g-dev may
# come from a stable or security update of the pinned release whose source
# is not served: that passes when the update left the library's header as
# it was (zlib.h, which carries ZLIB_VERSION), as Debian's minizip-only
# update did.
check_native_version() {
  local package="$1" version="$2" tree="$3" dev native
  dev="${native_package[$package]}"
  native=$(dpkg-query -W -f='${source:Version}' "$dev")
  [ "$native" = "$version" ] && return 0
  if [ "$package" = zlib ] && [[ "$native" == "$version"+deb* ]] && cmp -s "$tree/zlib.h" /usr/include/zlib.h; then
    return 0
  fi
  echo "setup: $dev comes from $package $native, but the Windows build is pinned to $version" >&2
  exit 1
}

# Debian's source of package=version, unpacked once into $deps/src/<package>;
# prints the unpacked tree.
source_tree() {
  local pin="$1" package="${1%%=*}" version="${1##*=}" tree
  local dir="$deps/src/$package"
  if [ "$(cat "$dir.pin" 2>/dev/null)" != "$pin" ]; then
    add_source_entries >&2
    step "fetching $package $version (Debian's source package) into $dir"
    rm -rf "$dir" "$dir.pin"
    mkdir -p "$dir"
    if ! (cd "$dir" && apt-get source -q "$pin") >"$dir.log" 2>&1; then
      cat "$dir.log" >&2
      echo "setup: apt-get source $pin failed" >&2
      exit 1
    fi
    echo "$pin" >"$dir.pin"
  fi
  # The unpacked tree: the one directory apt-get source made.
  tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  check_native_version "$package" "$version" "$tree"
  echo "$tree"
}

# A fresh copy of a source tree to build in, for one processor.
work_copy() {
  local tree="$1" work="$deps/work/$2/$(basename "$1")"
  rm -rf "$work"
  mkdir -p "$(dirname "$work")"
  cp -a "$tree" "$work"
  echo "$work"
}

build_zlib() {
  local tree="$1" out="$2" cflags="$3" work
  work=$(work_copy "$tree" "$processor")
  (cd "$work" && CHOST=i686-w64-mingw32 CC="$mingw_cc" AR="$mingw_ar" RANLIB="$mingw_ranlib" \
    CFLAGS="$cflags" ./configure --static)
  make -s -C "$work" libz.a
  cp "$work/zlib.h" "$work/zconf.h" "$out/include/"
  cp "$work/libz.a" "$out/lib/"
}

build_bzip2() {
  local tree="$1" out="$2" cflags="$3" work
  work=$(work_copy "$tree" "$processor")
  # The library only, without its FILE* functions: a DLL has no use for
  # them, and they would pull in stdio imports.
  make -s -C "$work" libbz2.a CC="$mingw_cc" AR="$mingw_ar" RANLIB="$mingw_ranlib" \
    CFLAGS="$cflags -D_FILE_OFFSET_BITS=64 -DBZ_NO_STDIO"
  cp "$work/bzlib.h" "$out/include/"
  cp "$work/libbz2.a" "$out/lib/"
}

# libdeflate picks its SSE2, AVX2, BMI2 and PCLMUL forms at run time by
# cpuid; the patch makes it ask whether cpuid exists first (the EFLAGS ID
# bit), and take the SSE forms only where Windows says it saves the SSE
# registers.
build_libdeflate() {
  local tree="$1" out="$2" cflags="$3" work
  work=$(work_copy "$tree" "$processor")
  patch -s -d "$work" -p1 <"$patches/libdeflate-cpu-features.patch"
  # Its makefile names the static library for mingw libdeflatestatic.lib.
  make -s -C "$work" libdeflatestatic.lib CC="$mingw_cc" AR="$mingw_ar" CFLAGS="$cflags"
  cp "$work/libdeflate.h" "$out/include/"
  cp "$work/libdeflatestatic.lib" "$out/lib/libdeflate.a"
}

# The C runtime, for the 486: the start-up objects of a program and of a
# DLL and the libraries the compiler driver links by default (libmingw32,
# libmingwex, libmsvcrt), made by the package's own configure and makefile.
# The shipped binaries link them through -B (cmake/LindrelRelease.cmake).
# The source package's build-system patches (the C dialect, dlltool's
# temporary names) reach only its Makefile.am; the Makefile.in of the
# release is used as it is, with Debian's C17 given here.
build_mingw-w64() {
  local tree="$1" out="$2" cflags="$3" work="$deps/work/$processor/mingw-w64-crt"
  rm -rf "$work"
  mkdir -p "$work/lib32"
  (cd "$work" && "$tree/mingw-w64-crt/configure" --host=i686-w64-mingw32 --prefix=/usr/i686-w64-mingw32 \
    --disable-lib64 --enable-lib32 CC="$mingw_cc" CFLAGS="-g -std=gnu17 $cflags")
  local runtime=(lib32/crt2.o lib32/dllcrt2.o lib32/libmingw32.a lib32/libmingwex.a lib32/libmsvcrt.a)
  make -s -C "$work" -j "$(nproc)" "${runtime[@]}"
  mkdir -p "$out/runtime"
  for file in "${runtime[@]}"; do cp "$work/$file" "$out/runtime/"; done
}

# What a build was made from: the pin, the flags and the patches, so a
# change of any of them builds again.
recipe() {
  local package="$1" pin="$2" cflags="$3"
  echo "$pin $cflags"
  [ "$package" != libdeflate ] || sha256sum <"$patches/libdeflate-cpu-features.patch"
}

for processor in "${processors[@]}"; do
  out="$deps/$processor"
  pins=("${library_pins[@]}")
  [ "$processor" != i486 ] || pins+=("$runtime_pin")
  for pin in "${pins[@]}"; do
    package="${pin%%=*}"
    cflags="-O2 $(processor_flags "$processor")"
    stamp="$out/$package.built"
    if [ "$(cat "$stamp" 2>/dev/null)" = "$(recipe "$package" "$pin" "$cflags")" ]; then continue; fi
    step "building $package (Debian's source, $pin) for $processor mingw in $out"
    tree=$(source_tree "$pin")
    mkdir -p "$out/include" "$out/lib"
    rm -f "$stamp"
    "build_$package" "$tree" "$out" "$cflags"
    recipe "$package" "$pin" "$cflags" >"$stamp"
  done
done
rm -rf "$deps/work"

# A private, quiet Wine prefix: no Mono or Gecko prompts, no debug noise.
source "$root/tools/wine-env.sh" "$build"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step "preparing the Wine prefix in $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i || true
  wineserver -w || true
fi

# In a git checkout, commits go through tools/hooks (the commit message's
# form), unless the checkout already names hooks of its own.
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1 && ! git -C "$root" config core.hooksPath >/dev/null; then
  step "making git use tools/hooks in $root"
  git -C "$root" config core.hooksPath tools/hooks
fi
