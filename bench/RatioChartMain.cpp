// Draws bench/run.sh's rows as a picture (bench/RatioChart.h).
// Usage: bench_ratio_chart ROWS_FILE SVG_FILE [TITLE]
#include "bench/BenchTiming.h"
#include "bench/RatioChart.h"

#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) bench::Fail("usage: bench_ratio_chart ROWS_FILE SVG_FILE [TITLE]");
    std::ifstream rows(argv[1]);
    if (!rows) bench::Fail(std::string("cannot read ") + argv[1]);
    // The rows are read and the whole picture is drawn before the output is opened, so an
    // unreadable rows file ends the program with any earlier picture still intact.
    const std::string svg = bench::DrawRatioChart(bench::ReadChartRows(rows), argc == 4 ? argv[3] : "");
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << svg;
    // Closing writes out what is still buffered, so a full disk shows in the check below.
    out.close();
    if (!out) bench::Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
