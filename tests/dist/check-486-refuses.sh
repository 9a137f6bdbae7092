#!/usr/bin/env bash
# check-486-refuses.sh <objdump> <gated list> <sample>
# The 486 check itself, on a program with newer instructions in plain code:
# it must fail, name each of them in its function, and pass the cpuid that
# comes after the ID bit's test.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out=$(bash "$here/check-486.sh" "$1" "$2" "$3" "$3")
rc=$?
echo "$out"
[ "$rc" = 1 ] || { echo "FAIL: the check gave $rc, not 1"; exit 1; }
for expected in "cmovl in MovesIfLess" "cpuid before the EFLAGS ID bit was tested in AsksUnasked" \
                "rdtsc in ReadsTimeStamp" "xorps in ClearsSseRegister" "nopl in PadsWithLongNop" \
                "tzcnt in CountsTrailingZeros"; do
  grep -q -F "  $expected(" <<<"$out" || {
    echo "FAIL: the check did not report: $expected"
    exit 1
  }
done
if grep -q 'AsksAfterTheIdBit' <<<"$out"; then
  echo "FAIL: the check refused the cpuid behind the ID bit's test"
  exit 1
fi
echo "the check refuses each newer instruction and accepts the asked cpuid"
