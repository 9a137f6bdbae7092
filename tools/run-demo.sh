#!/usr/bin/env bash
# make run, once Lindrel.exe, storm.dll, make_demo and lindrel_remote are
# built: writes the demo archive and its list file into <build>/demo/,
# pictures Lindrel's window on a virtual display into
# <build>/demo/lindrel.png, and with $DISPLAY set opens the real window
# there, inside a Wine desktop window that gives it a frame to move and
# close it by (there may be no window manager to draw one). Lindrel runs with
# the demo folder as its current directory, so Extract writes there.
#   bash tools/run-demo.sh BUILD_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"
tools="$(cd "$(dirname "$0")" && pwd)"
demo="$build/demo"
program="$build/win32/bin/Lindrel.exe"
remote="$build/win32/bin/lindrel_remote.exe"
desktop="Lindrel,800x600"

source "$tools/wine-env.sh" "$build"

# On the virtual display: the remote starts Lindrel in a Wine desktop (which
# draws the frame), pictures it and ends it through its Exit command. Every
# Wine process has ended before the display goes, so none of them reports a
# broken X connection.
if [ "${2:-}" = "--picture" ]; then
  cd "$demo"
  wine explorer /desktop="$desktop" "$(winepath -w "$remote")" "$(winepath -w "$program")" lindrel.bmp \
    >"$3" 2>&1 || true
  wineserver -w
  exit 0
fi

mkdir -p "$demo"
"$build/native/bin/make_demo" "$demo" >/dev/null
echo "Demo archive: $demo/dezazov.mpq, with its list file ve_rure.txt"

log="$demo/lindrel-picture.log"
rm -f "$demo/lindrel.bmp" "$demo/lindrel.png"
xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" --picture "$log"
if [ ! -s "$demo/lindrel.bmp" ] || ! grep -q 'with code 0' "$log"; then
  echo "run-demo: Lindrel did not show its window and end with code 0 on the virtual display:" >&2
  tr -d '\r' <"$log" >&2
  exit 1
fi
convert "$demo/lindrel.bmp" "$demo/lindrel.png"
rm -f "$demo/lindrel.bmp" "$log"
echo "Picture of the window: $demo/lindrel.png"

if [ -z "${DISPLAY:-}" ]; then
  # For a terminal where there is a display: the same Wine prefix and
  # settings as here, in a subshell that leaves the terminal's own as they are.
  echo "No display here. To use the real window: make run with \$DISPLAY set, or in a terminal on a display:"
  printf '(source %q %q && cd %q && wine explorer /desktop=%s %q)\n' \
    "$tools/wine-env.sh" "$build" "$demo" "$desktop" "$program"
  exit 0
fi
echo "Lindrel is open on display $DISPLAY in a Wine desktop window; close Lindrel to end."
cd "$demo"
wine explorer /desktop="$desktop" "$program" >/dev/null 2>&1 || true
wineserver -w
