#!/usr/bin/env bash
# Runs every benchmark against its floor and prints one table: case, size,
# our time, the floor's time, the median of the rounds' ratios with the
# lowest and highest, and the goal; then how each ratio moves with size,
# the 486 build beside the i686 build, where an extraction's time goes
# (bench_extract's parts per file) and the memory figures; last, where the same ratios are drawn, a panel per
# case (BUILD_DIR/bench-ratios.svg, by bench_ratio_chart). Every program
# alternates ours and the floor round by round in one process
# (bench/BenchTiming.h). The first line, also the picture's title, says which
# machine ran it: the CPU model as the system names it, the core count, and
# the load average before and after the run.
#   bash bench/run.sh BUILD_DIR
# BUILD_DIR holds bench/ (the native Release tree with LINDREL_BENCH=ON) and
# win32-bench/ (the Windows tree with LINDREL_BENCH=ON, built for the 486 as
# shipped). When it also holds win32-bench-i686/ (the same programs built
# for the i686), they run too, and a second table sets each case's times
# of the two builds side by side. The inputs are made afresh by our writer
# in BUILD_DIR/bench-data. The Windows programs run under Wine on a virtual
# X display with one wineserver kept alive, as the Windows tests do.
# LINDREL_BENCH_LIST_VIEW, when set, is handed to bench_list_view to run
# only some sizes (e.g. "--populate 1k --sort 1k 10k").
set -uo pipefail

build="$(cd "$1" && pwd)"
data="$build/bench-data"
native="$build/bench/bin"
win="$build/win32-bench/bin"
twin="$build/win32-bench-i686/bin"

source "$(dirname "$0")/../tools/wine-env.sh" "$build"

# Inside the virtual display: the Windows programs of the tree in $3, in the
# inputs folder; the memory figures too when $4 is "memory".
if [ "${2:-}" = "--wine" ]; then
  programs="$3"
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1
  cd "$data" || exit 1
  status=0
  run() {
    echo "bench: $programs/$*" >&2
    wine "$programs/$1.exe" "${@:2}" || status=1
  }
  run bench_context
  run bench_storm
  # shellcheck disable=SC2086
  run bench_list_view ${LINDREL_BENCH_LIST_VIEW:-}
  run bench_extract
  if [ "${4:-}" = "memory" ]; then
    for kind in zlib implode stored; do run bench_memory extract "read-$kind.mpq" "$kind"; done
    for size in 10k 100k 1m; do run bench_memory list "$size"; done
  fi
  wineserver -k >/dev/null 2>&1
  exit $status
fi

rows="$build/bench-rows.txt"
: >"$rows"
status=0
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

echo "bench: making the inputs in $data" >&2
mkdir -p "$data"
"$native/bench_inputs" "$data" || exit 1

echo "bench: the reader core ($(nproc) cores)" >&2
"$native/storm_core_bench" "$data" | grep '^ROW' >>"$rows" || status=1

# The rows of the Windows programs in $1, their ROW lines tagged $2; with
# $3 "memory" the memory figures too.
run_windows() {
  if [ -n "${LINDREL_USE_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
    bash "$0" "$build" --wine "$1" "$3"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" --wine "$1" "$3"
  fi | tr -d '\r' | grep -E '^(ROW|MEM|PART)' | sed "s/^ROW/$2/"
}
run_windows "$win" ROW memory >>"$rows" || status=1
if [ -d "$twin" ]; then
  run_windows "$twin" TWIN "" | grep -v '^PART' >>"$rows" || status=1
fi
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

cpu="$(sed -n 's/^model name[[:space:]]*:[[:space:]]*//p' /proc/cpuinfo | head -n 1)"
[ -n "$cpu" ] || cpu="$(uname -m)"
machine="$(printf 'Machine: %s; %d cores (nproc), %d online; load %s before, %s after' "$cpu" "$(nproc)" \
  "$(getconf _NPROCESSORS_ONLN)" "$load_before" "$load_after")"
awk -F'\t' -v machine="$machine" '
  function ms(t) { return t >= 100 ? sprintf("%.0f", t) : (t >= 1 ? sprintf("%.2f", t) : sprintf("%.4f", t)) }
  function mib(b) { return sprintf("%.2f MiB", b / 1048576) }
  function kib(b) { return sprintf("%.0f KiB", b / 1024) }
  # ROW case size ours floor ratio lowest highest goal bytes
  $1 == "ROW" {
    mark = $6 <= $9 ? "ok" : "OVER"
    rate = ""
    if ($10 > 0) rate = sprintf("%.0f / %.0f MiB/s", $10 / 1048576 / ($4 / 1000), $10 / 1048576 / ($5 / 1000))
    table[++n] = sprintf("| %-32s | %5s | %10s | %10s | %5.2f | %5.2f-%-5.2f | %4.2f | %-4s | %-21s |", $2, $3, ms($4), ms($5),
                         $6, $7, $8, $9, mark, rate)
    if (!($2 in trend)) order[++cases] = $2
    trend[$2] = trend[$2] sprintf("%s%s %.2f", (trend[$2] == "" ? "" : ", "), $3, $6)
  }
  $1 == "MEM" { memory[++m] = $0 }
  $1 == "PART" { partMs[$2 "|" $3] = $4; if (!($3 in seenFiles)) { seenFiles[$3] = 1; files[++fileCounts] = $3 } }
  $1 == "ROW" && $2 == "extract 64 KiB members" { extractMs[$3] = $4; copyMs[$3] = $5 }
  $1 == "TWIN" { twinOurs[$2 "|" $3] = $4; twinRatio[$2 "|" $3] = $6 }
  $1 == "ROW" { key[++keys] = $2 "|" $3; oursOf[$2 "|" $3] = $4; ratioOf[$2 "|" $3] = $6 }
  END {
    print machine
    printf "Ours against each floor, alternating round by round in one process: the median of the rounds'"'"' ratios, the lowest and highest\n\n"
    printf "| %-32s | %5s | %10s | %10s | %5s | %-11s | %4s | %-4s | %-21s |\n", "case", "size", "ours ms", "floor ms", "ratio", "spread", "goal", "", "ours / floor rate"
    printf "|%s|\n", "----------------------------------|-------|------------|------------|-------|-------------|------|------|-----------------------"
    for (i = 1; i <= n; ++i) print table[i]
    printf "\nRatio by size:\n"
    for (i = 1; i <= cases; ++i) printf "  %-32s %s\n", order[i], trend[order[i]]
    twins = 0
    for (i = 1; i <= keys; ++i) if (key[i] in twinOurs) ++twins
    if (twins > 0) {
      printf "\nThe 486 build against the i686 build: the same Windows programs, each against its floor in its own run\n\n"
      printf "| %-32s | %5s | %12s | %12s | %9s | %11s | %11s |\n", "case", "size", "486 ours ms", "i686 ours ms", "486/i686", "486 ratio", "i686 ratio"
      printf "|%s|\n", "----------------------------------|-------|--------------|--------------|-----------|-------------|-------------"
      for (i = 1; i <= keys; ++i) {
        k = key[i]
        if (!(k in twinOurs)) continue
        split(k, part, "|")
        printf "| %-32s | %5s | %12s | %12s | %9.2f | %11.2f | %11.2f |\n", part[1], part[2], ms(oursOf[k]), ms(twinOurs[k]),
               (twinOurs[k] > 0 ? oursOf[k] / twinOurs[k] : 0), ratioOf[k], twinRatio[k]
      }
    }
    if (fileCounts > 0) {
      printf "\nExtraction, where the time goes: microseconds per file (the wait cursor once per command), each part timed against the plain copy\n\n"
      printf "| %5s | %10s | %10s | %8s | %17s | %16s | %16s | %11s |\n", "files", "extract", "plain copy", "gap", "read by storm.dll", "read plain file", "create and close", "wait cursor"
      printf "|%s|\n", "-------|------------|------------|----------|-------------------|------------------|------------------|-------------"
      for (i = 1; i <= fileCounts; ++i) {
        n = files[i]
        printf "| %5s | %10.0f | %10.0f | %8.0f | %17.0f | %16.0f | %16.0f | %11.0f |\n", n, 1000 * extractMs[n] / n, 1000 * copyMs[n] / n,
               1000 * (extractMs[n] - copyMs[n]) / n, 1000 * partMs["read through storm.dll|" n] / n,
               1000 * partMs["read from the plain file|" n] / n, 1000 * partMs["create and close|" n] / n,
               1000 * partMs["wait cursor, once|" n]
      }
    }
    printf "\nPeak memory:\n"
    for (i = 1; i <= m; ++i) {
      split(memory[i], f, "\t")
      if (f[5] >= 0) {
        printf "  %-52s %5s  %s (limit %s) %s\n", f[2], f[3], mib(f[4]), mib(f[5]), (f[4] <= f[5] ? "ok" : "OVER")
      } else {
        printf "  %-52s %5s  %s\n", f[2], f[3], kib(f[4])
        if (!(f[2] in first)) first[f[2]] = f[4]
        last[f[2]] = f[4]
      }
    }
    for (what in first)
      printf "  %-52s growth from the smallest list to the largest: %s %s\n", what, kib(last[what] - first[what]),
             (last[what] - first[what] <= 1048576 ? "ok" : "OVER")
  }' "$rows"

chart="$build/bench-ratios.svg"
if "$native/bench_ratio_chart" "$rows" "$chart" "$machine"; then
  printf '\nThe ratios drawn, a panel per case: %s\n' "$chart"
else
  status=1
fi

exit $status
