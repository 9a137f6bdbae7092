#!/usr/bin/env bash
# run-demo-test.sh <build root>
# What `make run` does where there is no display, as a newcomer meets it: in
# a build folder of its own (the trees of <build root>, a Wine prefix made
# by tools/setup.sh), tools/run-demo.sh makes the demo, pictures the window
# and prints the command for the real window. That command, run as a person
# would paste it (none of the Wine environment set, a home folder of its
# own), must start Lindrel.exe in that build folder's prefix, not Wine's
# default one, and return once Lindrel is closed.
set -uo pipefail
root="$(realpath -m "$1")"
source_root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$root/win32/demo-test"
build="$work/build"
wait_seconds=60

fail() {
  echo "FAIL: $*"
  exit 1
}

# On the virtual display: runs the printed command and closes the window.
if [ "${2:-}" = "--window" ]; then
  command="$3"
  env -u WINEPREFIX -u WINEDEBUG -u WINEDLLOVERRIDES -u WINEARCH HOME="$work/home" \
    bash -c "$command" >"$work/window.log" 2>&1 &
  shell=$!
  # The process is known by its program's path in this build folder (the
  # other tests' Lindrel.exe run from other paths).
  program="$build/win32/bin/Lindrel.exe"
  lindrel=
  for _ in $(seq $wait_seconds); do
    for process in /proc/[0-9]*; do
      if [ "$(head -z -n 1 "$process/cmdline" 2>/dev/null | tr -d '\0')" = "$program" ]; then
        lindrel="${process#/proc/}"
      fi
    done
    [ -n "$lindrel" ] && break
    sleep 1
  done
  [ -n "$lindrel" ] || fail "no Lindrel.exe process within $wait_seconds s: $(cat "$work/window.log")"
  prefix="$(tr '\0' '\n' <"/proc/$lindrel/environ" | sed -n 's/^WINEPREFIX=//p')"
  [ "$prefix" = "$build/wineprefix" ] || fail "Lindrel.exe runs in the prefix '$prefix', not $build/wineprefix"
  [ ! -e "$work/home/.wine" ] || fail "the command made Wine's default prefix $work/home/.wine"

  # Closed as a person closes it: Alt+F4 at the Wine desktop's window, once
  # its window is there.
  desktop=
  for _ in $(seq $wait_seconds); do
    desktop="$(xdotool search --name '^Lindrel - Wine desktop$' 2>/dev/null | head -n 1)"
    [ -n "$desktop" ] && break
    sleep 1
  done
  [ -n "$desktop" ] || fail "no Wine desktop window named Lindrel"
  sleep 2
  xdotool windowfocus --sync "$desktop" key alt+F4
  for _ in $(seq $wait_seconds); do
    kill -0 "$shell" 2>/dev/null || break
    sleep 1
  done
  if kill -0 "$shell" 2>/dev/null; then
    kill "$lindrel" 2>/dev/null
    fail "the command did not return within $wait_seconds s of Alt+F4"
  fi
  exit 0
fi

rm -rf "$work"
mkdir -p "$build" "$work/home"
ln -s "$root/win32" "$build/win32"
ln -s "$root/native" "$build/native"
[ -x "$build/native/bin/make_demo" ] || fail "$root/native/bin/make_demo is missing; make test builds the native tree first"
# The libraries are built already; setup.sh only makes the prefix here.
export LINDREL_DEPS="$root/deps"
bash "$source_root/tools/setup.sh" "$build" >"$work/setup.out" 2>&1 || fail "setup.sh: $(cat "$work/setup.out")"
bash "$source_root/tools/wine-fonts.sh" "$build" || fail "wine-fonts.sh failed"

output="$(env -u DISPLAY bash "$source_root/tools/run-demo.sh" "$build" 2>&1)" || fail "run-demo.sh failed: $output"
echo "$output"
[ -s "$build/demo/lindrel.png" ] || fail "no picture $build/demo/lindrel.png"
[ -s "$build/demo/dezazov.mpq" ] || fail "no demo archive"
command="$(tail -n 1 <<<"$output")"

xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$root" --window "$command"
status=$?
# Whatever the command left running ends here, in either prefix.
source "$source_root/tools/wine-env.sh" "$build"
wineserver -k >/dev/null 2>&1
[ ! -d "$work/home/.wine" ] || WINEPREFIX="$work/home/.wine" wineserver -k >/dev/null 2>&1
[ "$status" = 0 ] || exit 1
rm -rf "$work"
echo "the printed command runs Lindrel in $build/wineprefix"
