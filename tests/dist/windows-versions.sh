#!/usr/bin/env bash
# windows-versions.sh <build root> <windows_version_probe.exe> <make_demo>
# Runs the real Lindrel.exe of the Windows tree under each Windows version
# Wine can be told to be, from Windows 95 to Windows 10: for each the
# prefix's version is set with winecfg -v, and the probe checks GetVersion,
# then reads Lindrel's rows on the demo archive, extracts them all and
# compares them with the members, byte for byte. The prefix is a copy of
# the suite's, so that the suite's keeps its version; one wineserver serves
# every version.
set -uo pipefail
root="$(realpath -m "$1")" probe="$2" make_demo="$3"
source_root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$root/win32/versions-test"
versions=(win95 win98 nt40 win2k winxp win7 win10)

fail() {
  echo "FAIL: $*"
  exit 1
}

[ -x "$make_demo" ] || fail "$make_demo is missing; make test builds the native tree first"
source "$source_root/tools/wine-env.sh" "$root"
[ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix in $WINEPREFIX; tools/setup.sh makes it"

rm -rf "$work"
mkdir -p "$work/demo" "$work/members"
"$make_demo" "$work/demo" "$work/members" >/dev/null || fail "make_demo failed"
cp -a "$WINEPREFIX" "$work/prefix" || fail "the suite's prefix could not be copied"
rm -f "$work/prefix/wineserver"
export WINEPREFIX="$work/prefix"
# Wine's services, started with the first program, keep the output they
# were given open: give them none, so that whoever reads this script's
# output sees it end.
wineserver -p
wine cmd /c exit >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1' EXIT

program="$(winepath -w "$root/win32/bin/Lindrel.exe" 2>/dev/null)"
members="$(winepath -w "$work/members" 2>/dev/null)"
failed=()
for version in "${versions[@]}"; do
  mkdir -p "$work/$version"
  cp "$work/demo/dezazov.mpq" "$work/demo/ve_rure.txt" "$work/$version/"
  winecfg -v "$version" >/dev/null 2>&1 || fail "winecfg -v $version failed"
  wine "$probe" "$version" "$program" "$(winepath -w "$work/$version" 2>/dev/null)" "$members" | tr -d '\r'
  [ "${PIPESTATUS[0]}" = 0 ] || failed+=("$version")
done
[ "${#failed[@]}" = 0 ] || fail "Lindrel did not pass under ${failed[*]}"
wineserver -k >/dev/null 2>&1
rm -rf "$work"
echo "Lindrel shows, extracts and ends with code 0 under ${versions[*]}"
