#!/usr/bin/env bash
# Runs the Windows tree's CTest under Wine on a virtual X display, with one
# wineserver kept alive for the whole run (a cold Wine start costs seconds).
# With LINDREL_USE_DISPLAY=1 and $DISPLAY set it uses that display instead.
# The tree sits in a build folder (build/win32), whose Wine prefix it uses.
#   bash tools/wine-tests.sh WINDOWS_TREE [--inner]
set -uo pipefail
tree="$1"
source "$(dirname "$0")/wine-env.sh" "$tree/.."
if [ "${2:-}" = "--inner" ]; then
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1
  ctest --test-dir "$tree" --output-on-failure --timeout 900 -j "${JOBS:-4}"
  rc=$?
  wineserver -k >/dev/null 2>&1
  exit $rc
fi
if [ -n "${LINDREL_USE_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$0" "$tree" --inner
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$tree" --inner
