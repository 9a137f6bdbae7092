#!/usr/bin/env bash
# Runs every benchmark against its floor and prints one table: case, size,
# our time, the floor's time, the median of the rounds' ratios with the
# lowest and highest, and the goal; then how each ratio moves with size and
# the memory figures. Every program alternates ours and the floor round by
# round in one process (bench/BenchTiming.h). The first line says which
# machine ran it: the CPU model as the system names it, the core count, and
# the load average before and after the run.
#   bash bench/run.sh BUILD_DIR
# BUILD_DIR holds bench/ (the native Release tree with LINDREL_BENCH=ON) and
# win32-bench/ (the Windows tree with LINDREL_BENCH=ON). The inputs are made
# afresh by our writer in BUILD_DIR/bench-data. The Windows programs run
# under Wine on a virtual X display with one wineserver kept alive, as the
# Windows tests do. LINDREL_BENCH_LIST_VIEW, when set, is handed to
# bench_list_view to run only some sizes (e.g. "--populate 1k --sort 1k 10k").
set -uo pipefail

build="$(cd "$1" && pwd)"
data="$build/bench-data"
native="$build/bench/bin"
win="$build/win32-bench/bin"

source "$(dirname "$0")/../tools/wine-env.sh" "$build"

# Inside the virtual display: every Windows program, in the inputs folder.
if [ "${2:-}" = "--wine" ]; then
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1
  cd "$data" || exit 1
  status=0
  run() {
    echo "bench: $*" >&2
    wine "$win/$1.exe" "${@:2}" || status=1
  }
  run bench_context
  run bench_storm
  # shellcheck disable=SC2086
  run bench_list_view ${LINDREL_BENCH_LIST_VIEW:-}
  run bench_extract
  for kind in zlib implode stored; do run bench_memory extract "read-$kind.mpq" "$kind"; done
  for size in 10k 100k 1m; do run bench_memory list "$size"; done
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

if [ -n "${LINDREL_USE_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
  bash "$0" "$build" --wine | tr -d '\r' | grep -E '^(ROW|MEM)' >>"$rows" || status=1
else
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" --wine | tr -d '\r' | grep -E '^(ROW|MEM)' >>"$rows" || status=1
fi
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

cpu="$(sed -n 's/^model name[[:space:]]*:[[:space:]]*//p' /proc/cpuinfo | head -n 1)"
[ -n "$cpu" ] || cpu="$(uname -m)"
awk -F'\t' -v cores="$(nproc)" -v cpu="$cpu" -v online="$(getconf _NPROCESSORS_ONLN)" \
    -v before="$load_before" -v after="$load_after" '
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
  END {
    printf "Machine: %s; %d cores (nproc), %d online; load %s before, %s after\n", cpu, cores, online, before, after
    printf "Ours against each floor, alternating round by round in one process: the median of the rounds'"'"' ratios, the lowest and highest\n\n"
    printf "| %-32s | %5s | %10s | %10s | %5s | %-11s | %4s | %-4s | %-21s |\n", "case", "size", "ours ms", "floor ms", "ratio", "spread", "goal", "", "ours / floor rate"
    printf "|%s|\n", "----------------------------------|-------|------------|------------|-------|-------------|------|------|-----------------------"
    for (i = 1; i <= n; ++i) print table[i]
    printf "\nRatio by size:\n"
    for (i = 1; i <= cases; ++i) printf "  %-32s %s\n", order[i], trend[order[i]]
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

exit $status
