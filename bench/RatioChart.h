// The bench's picture of its own results: bench/run.sh's ROW lines drawn as
// plain SVG text, one small panel per case in a grid. In a panel the sizes
// stand side by side in the order of the rows; at each size a point marks
// the median ratio, joined to the next by a line, and a vertical bar runs
// from the lowest round's ratio to the highest. A dashed line marks the
// goal across each run of sizes that share one, a dotted step joins one
// goal to the next, and each goal's figure stands beside its line. The
// ratio axis runs from 0 to a round figure a little
// above the panel's greatest goal or highest ratio. A case with a median
// over its goal has its title, its frame and that point in red.
#ifndef BENCH_RATIOCHART_H
#define BENCH_RATIOCHART_H

#include <istream>
#include <string>
#include <vector>

namespace bench {

// What the picture takes of one ROW line (see BenchTiming.h).
struct ChartRow {
    std::string caseName;
    std::string size;
    double ratio;
    double lowest;
    double highest;
    double goal;
};

// The ROW lines of a rows file, in their order; every other line (the
// memory figures, the parts, the other build's rows) and any line with a
// field missing or not a number is passed over.
std::vector<ChartRow> ReadChartRows(std::istream& rows);

// The whole picture, `title` (the machine line) at its top.
std::string DrawRatioChart(const std::vector<ChartRow>& rows, const std::string& title);

}  // namespace bench

#endif
