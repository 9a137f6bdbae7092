// Timing for the Windows benchmark programs: QueryPerformanceCounter around
// one run of ours and one of the floor, interleaved round by round in the
// same process, the medians reported as ROW lines for bench/run.sh:
//   ROW <case> <size> <ours ms> <floor ms> <goal> <bytes>
#ifndef BENCH_WIN32_BENCHTIMING_H
#define BENCH_WIN32_BENCHTIMING_H

#include <windows.h>

#include <functional>
#include <string>

namespace bench {

// One side of a comparison: `prepare` and `finish` run untimed around each
// timed `run`.
struct Timed {
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<void()> finish;
};

struct PairTimes {
    double oursSeconds;
    double floorSeconds;
};

// `rounds` rounds of ours and the floor, the order swapped every round,
// after one untimed warm-up round of each. Medians.
PairTimes TimeInterleaved(const Timed& ours, const Timed& floor, int rounds);

void PrintRow(const char* caseName, const char* size, const PairTimes& times, double goal, double bytes = 0);

// A memory figure for bench/run.sh: MEM <what> <size> <bytes used> <limit>.
void PrintMemory(const char* what, const char* size, double used, double limit);

// The rounds to run for a job that takes about `seconds`: fewer for long
// ones, so the whole run stays short.
int RoundsFor(double seconds);

// Seconds one run of `job` takes, once.
double TimeOnce(const std::function<void()>& job);

// Says on stderr what went wrong and ends the program with code 1.
void Fail(const std::string& what);

}  // namespace bench

#endif
