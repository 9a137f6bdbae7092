#!/usr/bin/env bash
# make run: writes the demo archive and its list file into <build>/demo/ and
# starts <build>/win32/bin/Lindrel.exe under Wine with that folder as its
# current directory. With $DISPLAY set the window opens there and this
# returns when it is closed. Without a display Lindrel runs on a virtual
# one, its window is pictured into <build>/demo/lindrel.png, and it is
# ended through its own Exit command.
set -euo pipefail

build="$(cd "$1" && pwd)"
demo="$build/demo"
program="$build/win32/bin/Lindrel.exe"
remote="$build/win32/bin/lindrel_remote.exe"

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win32

# On the virtual display: a Wine desktop of its own draws the window frame;
# the remote starts Lindrel, pictures it and sends it Exit.
if [ "${2:-}" = "--headless" ]; then
  cd "$demo"
  rm -f lindrel.bmp lindrel.png
  log="$(mktemp)"
  wine explorer /desktop=lindrel,800x600 "$(winepath -w "$remote")" "$(winepath -w "$program")" \
    lindrel.bmp | tee "$log"
  ended="$(grep -c 'with code 0' "$log" || true)"
  rm -f "$log"
  if [ ! -s lindrel.bmp ]; then
    echo "run-demo: no picture was taken" >&2
    exit 1
  fi
  convert lindrel.bmp lindrel.png
  rm -f lindrel.bmp
  echo "The picture of the window is $demo/lindrel.png"
  [ "$ended" -gt 0 ] || { echo "run-demo: Lindrel did not end with code 0" >&2; exit 1; }
  exit 0
fi

mkdir -p "$demo"
"$build/native/bin/make_demo" "$demo"
echo "Demo archive and list in $demo"

if [ -n "${DISPLAY:-}" ]; then
  cd "$demo"
  exec wine "$program"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" --headless
