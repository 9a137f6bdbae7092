#!/usr/bin/env bash
# Runs every benchmark against its floor and prints one table: case, size,
# our time, the floor's time, their ratio and the goal, then the memory
# figures and how each ratio moves with size. The first lines say which
# machine ran it: the CPU model as the system names it and the core count.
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

echo "bench: making the inputs in $data" >&2
mkdir -p "$data"
"$native/bench_inputs" "$data" || exit 1

echo "bench: the reader core (Google Benchmark, $(nproc) cores)" >&2
"$native/storm_core_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 "$data" | grep '^ROW' >>"$rows" || status=1

if [ -n "${LINDREL_USE_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
  bash "$0" "$build" --wine | tr -d '\r' | grep -E '^(ROW|MEM)' >>"$rows" || status=1
else
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" --wine | tr -d '\r' | grep -E '^(ROW|MEM)' >>"$rows" || status=1
fi

cpu="$(sed -n 's/^model name[[:space:]]*:[[:space:]]*//p' /proc/cpuinfo | head -n 1)"
[ -n "$cpu" ] || cpu="$(uname -m)"
awk -F'\t' -v cores="$(nproc)" -v cpu="$cpu" -v online="$(getconf _NPROCESSORS_ONLN)" '
  function ms(t) { return t >= 100 ? sprintf("%.0f", t) : (t >= 1 ? sprintf("%.2f", t) : sprintf("%.4f", t)) }
  function mib(b) { return sprintf("%.2f MiB", b / 1048576) }
  function kib(b) { return sprintf("%.0f KiB", b / 1024) }
  $1 == "ROW" {
    ours[$2 "|" $3] = $4
    ratio = $5 > 0 ? $4 / $5 : 0
    mark = ratio <= $6 ? "ok" : "OVER"
    rate = ""
    if ($2 ~ /^read/ && $7 > 0) rate = sprintf("%.0f / %.0f MiB/s", $7 / 1048576 / ($4 / 1000), $7 / 1048576 / ($5 / 1000))
    table[++n] = sprintf("| %-32s | %5s | %10s | %10s | %6.2f | %4.2f | %-4s | %-23s |", $2, $3, ms($4), ms($5), ratio, $6, mark, rate)
    if (!($2 in trend)) order[++cases] = $2
    trend[$2] = trend[$2] sprintf("%s%s %.2f", (trend[$2] == "" ? "" : ", "), $3, ratio)
  }
  $1 == "MEM" { memory[++m] = $0 }
  END {
    # Explode in the 32-bit storm.dll against the native core on the same
    # member in this run: the DLL must keep 0.75 of the core'"'"'s throughput,
    # so its time may be at most 1/0.75 of the core'"'"'s.
    split("1m 8m 64m", sizes, " ")
    for (s = 1; s <= 3; ++s) {
      dll = ours["read implode (storm.dll)|" sizes[s]]
      core = ours["read implode (core)|" sizes[s]]
      if (dll == "" || core == "") continue
      ratio = core > 0 ? dll / core : 0
      table[++n] = sprintf("| %-32s | %5s | %10s | %10s | %6.2f | %4.2f | %-4s | %-23s |", "explode: storm.dll / core", sizes[s], ms(dll), ms(core), ratio, 1 / 0.75,
                           ratio <= 1 / 0.75 ? "ok" : "OVER", sprintf("%.2f of the core", ratio > 0 ? 1 / ratio : 0))
      if (!("explode: storm.dll / core" in trend)) order[++cases] = "explode: storm.dll / core"
      trend["explode: storm.dll / core"] = trend["explode: storm.dll / core"] sprintf("%s%s %.2f", (trend["explode: storm.dll / core"] == "" ? "" : ", "), sizes[s], ratio)
    }
    printf "Machine: %s; %d cores (nproc), %d online\n", cpu, cores, online
    printf "Benchmarks against their floors (times are medians of interleaved rounds)\n\n"
    printf "| %-32s | %5s | %10s | %10s | %6s | %4s | %-4s | %-23s |\n", "case", "size", "ours ms", "floor ms", "ratio", "goal", "", "ours / floor throughput"
    printf "|%s|\n", "----------------------------------|-------|------------|------------|--------|------|------|-------------------------"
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
