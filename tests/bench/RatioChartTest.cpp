// The picture of the bench's ratios, read back from its SVG text the way a
// reader reads it: each panel's ratio axis from its grid lines and their
// figures, then every point, bar and goal line against that axis.
#include "bench/RatioChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kRed = "#c00000";

// Rows as bench/run.sh collects them: one case under its goal, one with a
// median over it, one whose goal changes with size, among lines the picture
// leaves out (the memory figures, the parts, the other build's rows, a row
// with a field that is no number) and a CR LF ending.
const char* const kRows =
    "ROW\tread zlib (core)\t1m\t2.0\t1.9\t1.014\t0.991\t1.068\t1.10\t1048576\n"
    "MEM\textract 64 MiB member (zlib), heap peak\t64m\t100\t200\n"
    "ROW\tread zlib (core)\t8m\t16\t15.5\t1.032\t0.989\t1.086\t1.10\t8388608\r\n"
    "ROW\textract 64 KiB members\t10\t3.1\t2\t1.575\t0.594\t5.871\t1.50\t0\n"
    "PART\tread through storm.dll\t10\t1.2\n"
    "TWIN\textract 64 KiB members\t10\t9\t2\t4.5\t4\t5\t1.50\t0\n"
    "ROW\tread zlib (core)\t64m\t128\t126\t0.997\t0.872\t1.133\t1.10\t67108864\n"
    "ROW\textract 64 KiB members\t100\t30\t21\t1.427\t1.009\t2.737\t1.50\t0\n"
    "ROW\textract 64 KiB members\t1000\t300\t238\tfast\t1.187\t1.548\t1.50\t0\n"
    "ROW\tsort Name\t10k\t5\t2.5\t1.966\t1.598\t2.075\t3.00\t0\n"
    "ROW\tsort Name\t100k\t60\t40\t1.511\t1.351\t1.851\t2.00\t0\n";

// Each element `<TAG class="KIND" ...>` of the text, from `<` to `>`.
std::vector<std::string> Elements(const std::string& svg, const std::string& tag, const std::string& kind) {
    const std::string start = "<" + tag + " class=\"" + kind + "\"";
    std::vector<std::string> found;
    for (size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
        found.push_back(svg.substr(at, svg.find('>', at) - at + 1));
    }
    return found;
}

std::string Text(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = element.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return element.substr(from, element.find('"', from) - from);
}

double Number(const std::string& element, const std::string& name) {
    const std::string text = Text(element, name);
    EXPECT_FALSE(text.empty()) << name << " missing in " << element;
    return std::strtod(text.c_str(), nullptr);
}

// What stands between the elements `<TAG class="KIND" ...>` and their end
// tags, the tags inside (a title's lines) left out and the lines joined.
std::vector<std::string> Contents(const std::string& svg, const std::string& tag, const std::string& kind) {
    const std::string start = "<" + tag + " class=\"" + kind + "\"";
    const std::string end = "</" + tag + ">";
    std::vector<std::string> found;
    for (size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
        const size_t from = svg.find('>', at) + 1;
        const std::string inner = svg.substr(from, svg.find(end, from) - from);
        std::string text;
        bool inTag = false;
        for (size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '<') {
                if (!text.empty() && inner.compare(i, 7, "<tspan ") == 0) text += ' ';
                inTag = true;
            } else if (inner[i] == '>') {
                inTag = false;
            } else if (!inTag) {
                text += inner[i];
            }
        }
        found.push_back(text);
    }
    return found;
}

std::vector<std::string> Panels(const std::string& svg) {
    std::vector<std::string> panels;
    const std::string start = "<g class=\"panel\">";
    for (size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
        panels.push_back(svg.substr(at, svg.find("</g>", at) - at));
    }
    return panels;
}

// A panel's ratio axis as its grid lines and their figures show it: the
// height of ratio 0 and of the top figure.
struct Axis {
    double zeroY;
    double top;
    double topY;
    double Y(double ratio) const { return zeroY - ratio / top * (zeroY - topY); }
};

Axis ReadAxis(const std::string& panel) {
    const std::vector<std::string> grid = Elements(panel, "line", "grid");
    const std::vector<std::string> figures = Contents(panel, "text", "tick");
    const std::vector<std::string> plot = Elements(panel, "rect", "plot");
    EXPECT_EQ(plot.size(), 1u);
    EXPECT_EQ(grid.size(), figures.size());
    EXPECT_GE(grid.size(), 2u);
    if (plot.size() != 1 || grid.size() != figures.size() || grid.size() < 2) return {0, 1, 0};
    // The figures stand beside their lines, from 0 at the foot of the plot
    // to the top figure at its head, evenly.
    const double plotTop = Number(plot[0], "y");
    const double plotBottom = plotTop + Number(plot[0], "height");
    EXPECT_EQ(std::strtod(figures.front().c_str(), nullptr), 0);
    EXPECT_NEAR(Number(grid.front(), "y1"), plotBottom, 0.11);
    EXPECT_NEAR(Number(grid.back(), "y1"), plotTop, 0.11);
    const Axis axis{plotBottom, std::strtod(figures.back().c_str(), nullptr), plotTop};
    for (size_t i = 0; i < grid.size(); ++i) {
        EXPECT_NEAR(Number(grid[i], "y1"), axis.Y(std::strtod(figures[i].c_str(), nullptr)), 0.11)
            << "the grid line of " << figures[i];
    }
    return axis;
}

std::vector<bench::ChartRow> ReadRows(const char* text) {
    std::istringstream rows(text);
    return bench::ReadChartRows(rows);
}

TEST(RatioChart, ReadsTheRowLinesAloneAndPassesOverABrokenOne) {
    const std::vector<bench::ChartRow> rows = ReadRows(kRows);
    ASSERT_EQ(rows.size(), 7u);
    const char* const expected[][2] = {{"read zlib (core)", "1m"},       {"read zlib (core)", "8m"},
                                       {"extract 64 KiB members", "10"}, {"read zlib (core)", "64m"},
                                       {"extract 64 KiB members", "100"}, {"sort Name", "10k"},
                                       {"sort Name", "100k"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].caseName, expected[i][0]);
        EXPECT_EQ(rows[i].size, expected[i][1]);
    }
    EXPECT_DOUBLE_EQ(rows[1].ratio, 1.032);
    EXPECT_DOUBLE_EQ(rows[1].lowest, 0.989);
    EXPECT_DOUBLE_EQ(rows[1].highest, 1.086);
    EXPECT_DOUBLE_EQ(rows[1].goal, 1.10);
}

TEST(RatioChart, EveryRowIsAPointAndABarAtItsHeightWithTheGoalDashed) {
    const std::vector<bench::ChartRow> rows = ReadRows(kRows);
    const std::string svg = bench::DrawRatioChart(rows, "Machine: M");
    const std::vector<std::string> panels = Panels(svg);
    const char* const cases[] = {"read zlib (core)", "extract 64 KiB members", "sort Name"};
    ASSERT_EQ(panels.size(), 3u);
    for (size_t p = 0; p < panels.size(); ++p) {
        SCOPED_TRACE(cases[p]);
        const std::string& panel = panels[p];
        EXPECT_EQ(Contents(panel, "text", "title"), std::vector<std::string>{cases[p]});
        std::vector<bench::ChartRow> mine;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(mine),
                     [&](const bench::ChartRow& row) { return row.caseName == cases[p]; });

        const Axis axis = ReadAxis(panel);
        double most = 0;
        for (const bench::ChartRow& row : mine) most = std::max({most, row.goal, row.highest});
        EXPECT_GT(axis.top, most);
        EXPECT_LE(axis.top, 1.35 * most);

        const std::vector<std::string> points = Elements(panel, "circle", "point");
        const std::vector<std::string> bars = Elements(panel, "line", "spread");
        const std::vector<std::string> sizes = Contents(panel, "text", "size");
        const std::vector<std::string> goals = Elements(panel, "line", "goal");
        ASSERT_EQ(points.size(), mine.size());
        ASSERT_EQ(bars.size(), mine.size());
        ASSERT_EQ(sizes.size(), mine.size());
        double lastX = 0;
        for (size_t i = 0; i < mine.size(); ++i) {
            SCOPED_TRACE(mine[i].size);
            // The sizes left to right in the order of the rows.
            EXPECT_EQ(sizes[i], mine[i].size);
            const double x = Number(points[i], "cx");
            EXPECT_GT(x, lastX);
            lastX = x;
            EXPECT_NEAR(Number(points[i], "cy"), axis.Y(mine[i].ratio), 0.11);
            EXPECT_NEAR(Number(bars[i], "x1"), x, 0.11);
            EXPECT_NEAR(Number(bars[i], "y1"), axis.Y(mine[i].highest), 0.11);
            EXPECT_NEAR(Number(bars[i], "y2"), axis.Y(mine[i].lowest), 0.11);
            // The goal's dashed line over the point runs level at the goal.
            const auto over = std::find_if(goals.begin(), goals.end(), [&](const std::string& goal) {
                return Number(goal, "x1") < x && x < Number(goal, "x2");
            });
            ASSERT_NE(over, goals.end());
            EXPECT_FALSE(Text(*over, "stroke-dasharray").empty());
            EXPECT_EQ(Number(*over, "y1"), Number(*over, "y2"));
            EXPECT_NEAR(Number(*over, "y1"), axis.Y(mine[i].goal), 0.11);
        }
    }
}

TEST(RatioChart, ACaseWithAMedianOverItsGoalIsMarkedRed) {
    const std::string svg = bench::DrawRatioChart(ReadRows(kRows), "Machine: M");
    const std::vector<std::string> panels = Panels(svg);
    ASSERT_EQ(panels.size(), 3u);
    // Only extraction's first size, 1.575 against 1.50, is over.
    const bool overCase[] = {false, true, false};
    const std::vector<std::vector<bool>> overPoint = {{false, false, false}, {true, false}, {false, false}};
    for (size_t p = 0; p < panels.size(); ++p) {
        SCOPED_TRACE(p);
        const std::vector<std::string> title = Elements(panels[p], "text", "title");
        const std::vector<std::string> frame = Elements(panels[p], "rect", "frame");
        ASSERT_EQ(title.size(), 1u);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(Text(title[0], "fill") == kRed, overCase[p]);
        EXPECT_EQ(Text(frame[0], "stroke") == kRed, overCase[p]);
        const std::vector<std::string> points = Elements(panels[p], "circle", "point");
        ASSERT_EQ(points.size(), overPoint[p].size());
        for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(Text(points[i], "fill") == kRed, overPoint[p][i]);
    }
}

TEST(RatioChart, TheMachineLineIsTheTitleAndLongNamesAreKeptWhole) {
    const std::string name = "absent lookups, full table against half-empty (core)";
    const std::vector<bench::ChartRow> rows = {{name, "2^18", 2.169, 1.573, 3.087, 3.00}};
    const std::string svg = bench::DrawRatioChart(rows, "Machine: A & B <x>; 15 cores");
    EXPECT_EQ(Contents(svg, "text", "machine"), std::vector<std::string>{"Machine: A &amp; B &lt;x&gt;; 15 cores"});
    // Over two lines, every word kept.
    EXPECT_EQ(Contents(svg, "text", "title"), std::vector<std::string>{name});
    size_t lines = 0;
    for (size_t at = svg.find("<tspan "); at != std::string::npos; at = svg.find("<tspan ", at + 1)) ++lines;
    EXPECT_EQ(lines, 2u);
}

}  // namespace
