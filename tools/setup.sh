#!/usr/bin/env bash
# Installs what building and testing Lindrel needs, once: Debian packages that
# are missing (with the i386 architecture for wine32) and a quiet private Wine
# prefix under build/. Safe to run again; it only acts on what is missing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake make git
  g++-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386 fonts-wine xvfb x11-utils xdotool imagemagick
  googletest libgtest-dev libbenchmark-dev zlib1g-dev
  clang libclang-rt-14-dev valgrind zip unzip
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
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "setup: adding the i386 architecture (for wine32)"
    as_root dpkg --add-architecture i386
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A private, quiet Wine prefix: no Mono or Gecko prompts, no debug noise.
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
export WINEARCH=win32
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup: preparing the Wine prefix in $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
