// Alternating rounds, the ratio taken per round, and the rows they give.
#include "bench/BenchTiming.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {
namespace {

// What one side of a round aims at: long enough that the timer's grain and
// a single interruption weigh little, short enough that the two sides of a
// round see the same machine.
const double ROUND_SECONDS = 0.010;
// The timed part of a quick case, both sides: it gets more rounds, up to
// MOST_ROUNDS.
const double CASE_SECONDS = 0.6;
const int MOST_ROUNDS = 21;

double Now() {
#ifdef _WIN32
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return double(count.QuadPart) / double(frequency.QuadPart);
#else
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
#endif
}

// `runs` runs of one side, each timed alone; the seconds of all of them.
double RunSide(const Timed& side, int runs) {
    double seconds = 0;
    for (int i = 0; i < runs; ++i) {
        if (side.prepare) side.prepare();
        const double start = Now();
        side.run();
        seconds += Now() - start;
        if (side.finish) side.finish();
    }
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

Comparison Summarize(const double* ours, const double* floor, int rounds, int runs) {
    std::vector<double> oursTimes, floorTimes, ratios;
    for (int i = 0; i < rounds; ++i) {
        oursTimes.push_back(ours[i] / runs);
        floorTimes.push_back(floor[i] / runs);
        ratios.push_back(floor[i] > 0 ? ours[i] / floor[i] : 0);
    }
    Comparison c;
    c.oursSeconds = Median(oursTimes);
    c.floorSeconds = Median(floorTimes);
    c.ratio = Median(ratios);
    c.lowest = *std::min_element(ratios.begin(), ratios.end());
    c.highest = *std::max_element(ratios.begin(), ratios.end());
    c.rounds = rounds;
    c.runs = runs;
    return c;
}

Comparison Compare(const Timed& ours, const Timed& floor) {
    const double longer = std::max(RunSide(ours, 1), RunSide(floor, 1));
    const int runs = longer > 0 ? std::max(1, int(ROUND_SECONDS / longer)) : 1;
    const double roundSeconds = 2 * runs * longer;
    const int rounds = roundSeconds > 0 ? std::clamp(int(CASE_SECONDS / roundSeconds), MIN_ROUNDS, MOST_ROUNDS)
                                        : MOST_ROUNDS;
    RunSide(ours, runs);
    RunSide(floor, runs);
    std::vector<double> oursTimes(rounds), floorTimes(rounds);
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            oursTimes[round] = RunSide(ours, runs);
            floorTimes[round] = RunSide(floor, runs);
        } else {
            floorTimes[round] = RunSide(floor, runs);
            oursTimes[round] = RunSide(ours, runs);
        }
    }
    return Summarize(oursTimes.data(), floorTimes.data(), rounds, runs);
}

void PrintRow(const char* caseName, const char* size, const Comparison& times, double goal, double bytes) {
    std::printf("ROW\t%s\t%s\t%.4f\t%.4f\t%.3f\t%.3f\t%.3f\t%.2f\t%.0f\n", caseName, size, times.oursSeconds * 1000,
                times.floorSeconds * 1000, times.ratio, times.lowest, times.highest, goal, bytes);
    std::fflush(stdout);
}

void PrintMemory(const char* what, const char* size, double used, double limit) {
    std::printf("MEM\t%s\t%s\t%.0f\t%.0f\n", what, size, used, limit);
    std::fflush(stdout);
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "benchmark: %s\n", what.c_str());
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace bench
