// Counts the array allocations of this program (the reader core takes all
// its memory, zlib's too, with new[]), and the most bytes they held at
// once, since the last Reset. Portable; for the native tests.
#ifndef TESTS_RELIABILITY_COUNTINGHEAP_H
#define TESTS_RELIABILITY_COUNTINGHEAP_H

#include <cstddef>

namespace countingheap {

void Reset();
// Array allocations since the Reset.
size_t Allocations();
// The most bytes array allocations held at once beyond what they held at
// the Reset.
size_t PeakBytes();

}  // namespace countingheap

#endif
