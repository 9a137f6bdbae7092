/*
 * Turns tab-separated benchmark rows into one SVG document, returned as a string. ReadChartRows
 * parses the text into rows; DrawRatioChart groups them by case, lays the cases out in a grid and
 * has DrawPanel append each one to a shared stream. Each panel gets a scale of its own from
 * AxisFor, so heights can't be compared between panels. Nothing is kept from one call to the next.
 */
#include "bench/RatioChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace bench {

namespace {

// The grid of panels and the parts of a panel, in SVG user units (pixels).
const int kColumns = 4;
const double kMargin = 20;
const double kHeader = 56;  // the machine line and the key above the grid
const double kPanelWidth = 330;
const double kPanelHeight = 220;
const double kGap = 14;
const double kPlotLeft = 44;    // room for the ratio figures
const double kPlotRight = 40;   // room for the goal's figure
const double kPlotTop = 44;     // room for a title of two lines
const double kPlotBottom = 28;  // room for the sizes
// Counted in bytes of the name, as the text's drawn width is never measured.
const size_t kTitleLineChars = 44;
// Counts the steps, so a panel can have one grid line more, the one at zero.
const int kMostTicks = 8;

const char* const kInk = "#1f4e99";
const char* const kSpreadInk = "#8fa9d6";
const char* const kGoalInk = "#555555";
const char* const kOverInk = "#c00000";
const char* const kGridInk = "#e4e4e4";
const char* const kFrameInk = "#bbbbbb";

struct Case {
    std::string name;
    std::vector<ChartRow> rows;
};

// The cases in the order of their first row, each with its rows in order.
std::vector<Case> GroupByCase(const std::vector<ChartRow>& rows) {
    // Rows of one case need not be adjacent in the input. A case is created only when a row is at
    // hand, so none is empty; DrawPanel relies on that when it divides by the row count.
    std::vector<Case> cases;
    for (const ChartRow& row : rows) {
        auto found = std::find_if(cases.begin(), cases.end(),
                                  [&row](const Case& c) { return c.name == row.caseName; });
        if (found == cases.end()) {
            cases.push_back({row.caseName, {}});
            // push_back may move the storage and leave the old iterator dangling, so it is taken
            // again.
            found = cases.end() - 1;
        }
        found->rows.push_back(row);
    }
    return cases;
}

// Judged by the median alone: a ratio equal to its goal is not over, nor is a row of which only
// the highest round exceeds it.
bool Over(const ChartRow& row) { return row.ratio > row.goal; }

bool AnyOver(const Case& c) { return std::any_of(c.rows.begin(), c.rows.end(), Over); }

// The ratio axis: `count` steps of `step` from 0, the top a round figure a
// little (5% or more) above everything the panel shows.
struct Axis {
    double step;
    int count;
    double Top() const { return step * count; }
};

// Tries steps of 1, 2, 2.5 and 5 times a power of ten, smallest first, until few enough cover the
// range. If the most is 1.0, 1.05 is wanted: a step of 0.1 needs 11 and is refused, 0.2 needs 6,
// so the top is 1.2.
Axis AxisFor(const Case& c) {
    double most = 0;
    for (const ChartRow& row : c.rows) most = std::max({most, row.goal, row.highest, row.ratio});
    // Without a positive value the logarithm below has no use and the top would be 0, by which
    // DrawPanel divides; a plain axis from 0 to 1 is given instead.
    if (most <= 0) return {0.25, 4};
    const double wanted = most * 1.05;
    const double units[] = {1, 2, 2.5, 5};
    // The first scale lies between a tenth and a hundredth of the wanted top, so the search ends
    // at the latest in its second pass, where a step of 20 first scales needs at most 5.
    for (double scale = std::pow(10.0, std::floor(std::log10(wanted)) - 1);; scale *= 10) {
        for (double unit : units) {
            const double step = unit * scale;
            // The small allowance keeps a quotient that is whole but for rounding error from
            // gaining an extra step.
            const int count = int(std::ceil(wanted / step - 1e-9));
            if (count <= kMostTicks) return {step, count};
        }
    }
}

std::string Number(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Tolerant because steps such as 0.1 have no exact binary form.
bool Whole(double value) { return std::fabs(value - std::round(value)) < 1e-9; }

std::string At(double value) { return Number(value, "%.1f"); }

// Goes over the input once, so the ampersands it adds are not escaped again. Other bytes pass
// through unchanged.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// A case's name on one line, or on two split at a space when it is long.
std::vector<std::string> TitleLines(const std::string& name) {
    if (name.size() <= kTitleLineChars) return {name};
    // The search may hit the space just past the limit, so the first line can be a full 44
    // characters. Only one split is made: the second line may be longer, and a name without a
    // usable space stays whole.
    const size_t space = name.rfind(' ', kTitleLineChars);
    if (space == std::string::npos || space == 0) return {name};
    return {name.substr(0, space), name.substr(space + 1)};
}

void DrawPanel(std::ostringstream& svg, const Case& c, double left, double top) {
    const bool over = AnyOver(c);
    const double plotLeft = left + kPlotLeft;
    const double plotRight = left + kPanelWidth - kPlotRight;
    const double plotTop = top + kPlotTop;
    const double plotBottom = top + kPanelHeight - kPlotBottom;
    const double plotHeight = plotBottom - plotTop;
    const Axis axis = AxisFor(c);
    // SVG's y grows downwards, so ratios are subtracted from the bottom edge. The plot is 148
    // high: with a top of 1.2, a ratio of 0.6 lies 74 above the bottom.
    auto y = [&](double ratio) { return plotBottom - ratio / axis.Top() * plotHeight; };
    // Rows get equal slots whatever their sizes, each point in the middle of its slot. Three rows
    // share 246 pixels, 82 each, with the first point 41 from the left edge.
    const double slot = (plotRight - plotLeft) / double(c.rows.size());
    auto x = [&](size_t i) { return plotLeft + (double(i) + 0.5) * slot; };

    svg << "<g class=\"panel\">\n";
    svg << "<rect class=\"frame\" x=\"" << At(left) << "\" y=\"" << At(top) << "\" width=\"" << At(kPanelWidth)
        << "\" height=\"" << At(kPanelHeight) << "\" fill=\"white\" stroke=\"" << (over ? kOverInk : kFrameInk)
        << "\" stroke-width=\"" << (over ? 2 : 1) << "\"/>\n";
    svg << "<text class=\"title\" x=\"" << At(left + 8) << "\" y=\"" << At(top + 17) << "\" font-size=\"12\""
        << " font-weight=\"" << (over ? "bold" : "normal") << "\" fill=\"" << (over ? kOverInk : "black") << "\">";
    const std::vector<std::string> lines = TitleLines(c.name);
    for (size_t i = 0; i < lines.size(); ++i) {
        svg << "<tspan x=\"" << At(left + 8) << "\" dy=\"" << (i == 0 ? 0 : 14) << "\">" << Escaped(lines[i])
            << "</tspan>";
    }
    svg << "</text>\n";
    svg << "<rect class=\"plot\" x=\"" << At(plotLeft) << "\" y=\"" << At(plotTop) << "\" width=\""
        << At(plotRight - plotLeft) << "\" height=\"" << At(plotHeight) << "\" fill=\"none\" stroke=\"" << kFrameInk
        << "\"/>\n";

    // Picks the fewest decimals for the step: 2 gives none, 0.2 gives one, 0.25 gives two.
    const char* const tickFormat = Whole(axis.step) ? "%.0f" : Whole(axis.step * 10) ? "%.1f" : "%.2f";
    for (int i = 0; i <= axis.count; ++i) {
        // Multiplied rather than summed up, so rounding errors don't build up towards the top.
        const double value = axis.step * i;
        svg << "<line class=\"grid\" x1=\"" << At(plotLeft) << "\" y1=\"" << At(y(value)) << "\" x2=\""
            << At(plotRight) << "\" y2=\"" << At(y(value)) << "\" stroke=\"" << kGridInk << "\"/>\n";
        svg << "<text class=\"tick\" x=\"" << At(plotLeft - 5) << "\" y=\"" << At(y(value) + 3.5)
            << "\" font-size=\"10\" text-anchor=\"end\">" << Number(value, tickFormat) << "</text>\n";
    }

    // The goal across the slots of each run of sizes that share it, a step
    // between runs; its figure at the right for the last run, above the line
    // at the end of the run for any other.
    for (size_t first = 0; first < c.rows.size();) {
        // `end` is one past the run. Goals 1.2, 1.2, 1.5 give a run over slots 0 and 1, then one
        // over slot 2.
        size_t end = first + 1;
        while (end < c.rows.size() && c.rows[end].goal == c.rows[first].goal) ++end;
        const double goal = c.rows[first].goal;
        const double runLeft = plotLeft + double(first) * slot;
        const double runRight = plotLeft + double(end) * slot;
        svg << "<line class=\"goal\" x1=\"" << At(runLeft) << "\" y1=\"" << At(y(goal)) << "\" x2=\""
            << At(runRight) << "\" y2=\"" << At(y(goal)) << "\" stroke=\"" << kGoalInk << "\" stroke-width=\"1.2\""
            << " stroke-dasharray=\"6 4\"/>\n";
        if (end < c.rows.size()) {
            svg << "<line class=\"goal-step\" x1=\"" << At(runRight) << "\" y1=\"" << At(y(goal)) << "\" x2=\""
                << At(runRight) << "\" y2=\"" << At(y(c.rows[end].goal)) << "\" stroke=\"" << kGoalInk
                << "\" stroke-dasharray=\"2 3\"/>\n";
        }
        // The right margin has room for just the last run's figure; an earlier one is anchored by
        // its end so that it stays left of the step.
        const bool last = end == c.rows.size();
        svg << "<text class=\"goal\" x=\"" << At(last ? plotRight + 4 : runRight - 3) << "\" y=\""
            << At(last ? y(goal) + 3.5 : y(goal) - 4) << "\" font-size=\"10\" fill=\"" << kGoalInk << "\""
            << (last ? "" : " text-anchor=\"end\"") << ">" << Number(goal, "%.2f") << "</text>\n";
        first = end;
    }

    // SVG paints in document order: the bars come first, so the median line and then the points
    // lie on top of them.
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const ChartRow& row = c.rows[i];
        svg << "<line class=\"spread\" x1=\"" << At(x(i)) << "\" y1=\"" << At(y(row.highest)) << "\" x2=\""
            << At(x(i)) << "\" y2=\"" << At(y(row.lowest)) << "\" stroke=\"" << kSpreadInk
            << "\" stroke-width=\"5\"/>\n";
    }
    // With a single row the line has one point and no length; the circle below still marks the
    // value.
    svg << "<polyline class=\"median\" fill=\"none\" stroke=\"" << kInk << "\" stroke-width=\"1.5\" points=\"";
    for (size_t i = 0; i < c.rows.size(); ++i) svg << (i == 0 ? "" : " ") << At(x(i)) << "," << At(y(c.rows[i].ratio));
    svg << "\"/>\n";
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const ChartRow& row = c.rows[i];
        svg << "<circle class=\"point\" cx=\"" << At(x(i)) << "\" cy=\"" << At(y(row.ratio))
            << "\" r=\"3.5\" fill=\"" << (Over(row) ? kOverInk : kInk) << "\"/>\n";
        svg << "<text class=\"size\" x=\"" << At(x(i)) << "\" y=\"" << At(plotBottom + 15)
            << "\" font-size=\"11\" text-anchor=\"middle\">" << Escaped(row.size) << "</text>\n";
    }
    svg << "</g>\n";
}

bool ReadNumber(const std::string& field, double* value) {
    // strtod would read an empty field as 0 and stop at its terminator, which the check below
    // takes for success.
    if (field.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(field.c_str(), &end);
    // The whole field must be used up, so "1.2x" fails, and so do "inf" and "nan", which strtod
    // accepts but which have no place on an axis. `*value` is overwritten even on failure.
    return *end == '\0' && std::isfinite(*value);
}

}  // namespace

// Lines of other kinds, such as MEM, and rows with too few fields or an unreadable figure are
// skipped without notice. The two times are not read, and the last field, the bytes, may be
// missing.
std::vector<ChartRow> ReadChartRows(std::istream& rows) {
    std::vector<ChartRow> read;
    std::string line;
    while (std::getline(rows, line)) {
        // Otherwise the CR would stick to the last field, and a row that ends with its goal would
        // be dropped as unreadable.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        // ROW case size ours floor ratio lowest highest goal bytes
        if (fields.size() < 9 || fields[0] != "ROW") continue;
        ChartRow row{fields[1], fields[2], 0, 0, 0, 0};
        if (ReadNumber(fields[5], &row.ratio) && ReadNumber(fields[6], &row.lowest) &&
            ReadNumber(fields[7], &row.highest) && ReadNumber(fields[8], &row.goal)) {
            read.push_back(row);
        }
    }
    return read;
}

std::string DrawRatioChart(const std::vector<ChartRow>& rows, const std::string& title) {
    const std::vector<Case> cases = GroupByCase(rows);
    // Rounds up: 5 cases take (5 + 3) / 4 = 2 rows.
    const int gridRows = (int(cases.size()) + kColumns - 1) / kColumns;
    // At least one column, so that without any case the picture is still 370 wide and shows the
    // title and key.
    const int columns = std::min(kColumns, std::max(1, int(cases.size())));
    const double width = 2 * kMargin + columns * kPanelWidth + (columns - 1) * kGap;
    // Each row brings a gap with it, so the one after the last is taken off again: two rows give
    // 20 + 56 + 468 - 14 + 20 = 550.
    const double height = kMargin + kHeader + gridRows * (kPanelHeight + kGap) - kGap + kMargin;

    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << At(width) << "\" height=\"" << At(height)
        << "\" viewBox=\"0 0 " << At(width) << " " << At(height) << "\" font-family=\"sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#f6f6f6\"/>\n";
    svg << "<text class=\"machine\" x=\"" << At(kMargin) << "\" y=\"" << At(kMargin + 14)
        << "\" font-size=\"14\" font-weight=\"bold\">" << Escaped(title) << "</text>\n";
    svg << "<text class=\"key\" x=\"" << At(kMargin) << "\" y=\"" << At(kMargin + 36) << "\" font-size=\"12\">"
        << "Ours over the floor by size: the point is the median of the rounds' ratios, the bar runs from the "
           "lowest to the highest, the dashed line is the goal; red marks a median over its goal.</text>\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        const double left = kMargin + double(i % kColumns) * (kPanelWidth + kGap);
        // The division is done in integers before the conversion, which gives the grid row. Case 5
        // lands in column 1 of row 1, at left 364 and top 310.
        const double top = kMargin + kHeader + double(i / kColumns) * (kPanelHeight + kGap);
        DrawPanel(svg, cases[i], left, top);
    }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace bench
