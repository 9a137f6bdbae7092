// QueryPerformanceCounter timing with interleaved rounds and medians.
#include "bench/win32/BenchTiming.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {
namespace {

double Now() {
    // The counter's frequency is fixed while the system runs, so one query serves every later
    // call.
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

// Only `run` falls between the two clock readings. `prepare` and `finish` may be left empty, but
// `run` must be set, since calling an empty std::function throws.
double RunTimed(const Timed& side) {
    if (side.prepare) side.prepare();
    const double start = Now();
    side.run();
    const double seconds = Now() - start;
    if (side.finish) side.finish();
    return seconds;
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; an even
// count averages the middle two, so 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

PairTimes TimeInterleaved(const Timed& ours, const Timed& floor, int rounds) {
    RunTimed(ours);
    RunTimed(floor);
    std::vector<double> oursTimes, floorTimes;
    for (int round = 0; round < rounds; ++round) {
        // Swapping who goes first keeps the effect of running second, such as caches the other
        // side left behind, from falling on one side only.
        if (round % 2 == 0) {
            oursTimes.push_back(RunTimed(ours));
            floorTimes.push_back(RunTimed(floor));
        } else {
            floorTimes.push_back(RunTimed(floor));
            oursTimes.push_back(RunTimed(ours));
        }
    }
    return PairTimes{Median(oursTimes), Median(floorTimes)};
}

void PrintRow(const char* caseName, const char* size, const PairTimes& times, double goal, double bytes) {
    std::printf("ROW\t%s\t%s\t%.4f\t%.4f\t%.2f\t%.0f\n", caseName, size, times.oursSeconds * 1000,
                times.floorSeconds * 1000, goal, bytes);
    std::fflush(stdout);
}

void PrintMemory(const char* what, const char* size, double used, double limit) {
    std::printf("MEM\t%s\t%s\t%.0f\t%.0f\n", what, size, used, limit);
    std::fflush(stdout);
}

int RoundsFor(double seconds) {
    if (seconds > 1.0) return 5;
    if (seconds > 0.2) return 7;
    if (seconds > 0.02) return 11;
    return 21;
}

double TimeOnce(const std::function<void()>& job) {
    const double start = Now();
    job();
    return Now() - start;
}

// std::exit does not unwind the stack, so destructors of the callers' locals and a pending
// `finish` do not run.
void Fail(const std::string& what) {
    std::fprintf(stderr, "benchmark: %s\n", what.c_str());
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace bench
