// The one way every benchmark times a case: ours and its floor alternate in
// one process, round by round, so that the machine's swings fall on both
// sides alike. A round runs each side the same number of times (the order
// swapped every round); its ratio is ours over the floor. The rows printed
// for bench/run.sh give the median ratio with the lowest and the highest:
//   ROW <case> <size> <ours ms> <floor ms> <ratio> <lowest> <highest> <goal> <bytes>
// (ours and floor: the medians of one run's time in each round; bytes is
// what one run decodes, for MiB/s, or 0). Portable: the native reader-core
// benchmark and the Windows programs time with this same code.
#ifndef BENCH_BENCHTIMING_H
#define BENCH_BENCHTIMING_H

#include <functional>
#include <string>

namespace bench {

// One side of a comparison: `prepare` and `finish` run untimed around each
// timed `run`; either may be empty.
struct Timed {
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<void()> finish;
};

struct Comparison {
    double oursSeconds;   // median over the rounds of one run's time
    double floorSeconds;  // likewise
    double ratio;         // median over the rounds of ours / floor
    double lowest;        // the lowest and highest round's ratio
    double highest;
    int rounds;
    int runs;  // of each side in every round
};

// The fewest rounds a comparison has, after its warm-up round.
const int MIN_ROUNDS = 9;

// Times one run of each side to plan the rounds, runs one untimed warm-up
// round, then at least MIN_ROUNDS rounds: as many runs of each side per
// round as fill about 10 ms, and more rounds for quick cases.
Comparison Compare(const Timed& ours, const Timed& floor);

// The median of the ratios of paired times (ours[i] / floor[i]), with the
// lowest and highest, as Compare reports them.
Comparison Summarize(const double* ours, const double* floor, int rounds, int runs);

void PrintRow(const char* caseName, const char* size, const Comparison& times, double goal, double bytes = 0);

// A memory figure for bench/run.sh: MEM <what> <size> <bytes used> <limit>.
void PrintMemory(const char* what, const char* size, double used, double limit);

// Says on stderr what went wrong and ends the program with code 1.
[[noreturn]] void Fail(const std::string& what);

}  // namespace bench

#endif
