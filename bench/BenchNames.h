// Member names shaped like those of a typical archive: a folder path one to
// three deep, a stem with a number and mostly an extension. Every id gives
// a name of its own, so even ids can be members and odd ids misses.
#ifndef BENCH_BENCHNAMES_H
#define BENCH_BENCHNAMES_H

#include <cstdint>
#include <string>

namespace bench {

std::string MemberName(uint32_t id);

// A small deterministic generator for shuffles and sizes.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    uint32_t state_;
};

}  // namespace bench

#endif
