#!/usr/bin/env bash
# zip-test.sh <build root> <release_run_probe.exe> <make_demo.exe>
# Packs the release zip as `make dist` does, checks what it holds, unpacks it
# into an empty folder beside a demo archive and list from our writer, and
# runs the unpacked Lindrel.exe in a Wine prefix made fresh for this test, so
# that nothing from the build tree or an older prefix can help it: the zip
# alone must be enough. The programs come from the Windows tree, which builds
# any of them that is missing; the demo is made under Wine in the build's
# prefix.
set -uo pipefail
root="$1" probe="$2" make_demo="$3"
source_root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$root/win32/dist-test"

fail() {
  echo "FAIL: $*"
  exit 1
}

for program in "$probe" "$make_demo" "$root/win32/bin/Lindrel.exe" "$root/win32/bin/storm.dll"; do
  if [ ! -f "$program" ]; then
    cmake --build "$root/win32" --target release_run_probe >/dev/null || fail "the Windows tree could not build $program"
  fi
done

bash "$source_root/tools/make-dist.sh" "$root" || fail "make-dist.sh failed"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/win32/CMakeCache.txt")"
zip="$root/dist/lindrel-$version-win32.zip"
[ -f "$zip" ] || fail "no $zip"

entries="$(unzip -Z1 "$zip" | sort | tr '\n' ' ')"
[ "$entries" = "LICENSE Lindrel.exe README.txt storm.dll " ] || fail "the zip holds: $entries"
for text in README.txt LICENSE; do
  unzip -p "$zip" "$text" >"$root/dist/.check-$text"
  lines=$(wc -l <"$root/dist/.check-$text")
  crlf=$(grep -c $'\r$' "$root/dist/.check-$text")
  rm -f "$root/dist/.check-$text"
  [ "$lines" -gt 10 ] || fail "$text has only $lines lines"
  [ "$lines" = "$crlf" ] || fail "$text: $crlf of $lines lines end in CR LF"
done

rm -rf "$work"
mkdir -p "$work/Lindrel"
unzip -q "$zip" -d "$work/Lindrel" || fail "unzip failed"
source "$source_root/tools/wine-env.sh" "$root"
wine "$make_demo" "$(winepath -w "$work/Lindrel" 2>/dev/null)" >/dev/null || fail "make_demo failed"
before="$(cd "$work/Lindrel" && ls -l --time-style=+%s | sort)"

# A fresh prefix of its own, with its own wineserver, ended here.
source "$source_root/tools/wine-env.sh" "$work"
wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a fresh prefix"
folder="$(winepath -w "$work/Lindrel" 2>/dev/null)"
wine "$probe" "$folder"
probe_rc=$?
wineserver -k >/dev/null 2>&1
[ "$probe_rc" = 0 ] || fail "the unpacked Lindrel.exe did not show rows and end through Exit"

after="$(cd "$work/Lindrel" && ls -l --time-style=+%s | sort)"
[ "$before" = "$after" ] || fail "Lindrel changed its folder: $(diff <(echo "$before") <(echo "$after"))"
rm -rf "$work"
echo "the zip alone runs: $zip"
