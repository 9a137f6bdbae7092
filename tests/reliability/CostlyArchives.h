// Archives whose claims would cost far more than their bytes hold: streams
// that inflate to hundreds of MiB, sizes no member has, sector tables of
// millions of entries, hash tables with no empty entry. Each has the one
// outcome a read must have and what the reader core may allocate for it,
// counted exactly. The same rows drive the reader core natively, storm.dll
// under Wine, and seed the reader's fuzzer.
#ifndef TESTS_RELIABILITY_COSTLYARCHIVES_H
#define TESTS_RELIABILITY_COSTLYARCHIVES_H

#include "tools/MpqWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

struct CostlyArchive {
    std::string what;
    std::vector<uint8_t> bytes;
    std::string name;               // the member read
    uint32_t size;                  // what the member claims
    uint32_t count;                 // the bytes asked for
    bool readSucceeds;              // else the read fails
    std::vector<uint8_t> expected;  // the first `count` bytes, when the read succeeds
    size_t sectorSize;              // the archive's sectors, for the bound on memory
    // Heap allocations of the reader core, exactly: while opening, and for
    // the one read.
    size_t openAllocations;
    size_t readAllocations;
    // Names looked up after the read: none of them is in the archive.
    std::vector<std::string> absentNames;
    // What a decoder's own state may take besides the fixed bound: libbz2's
    // for a bzip2 stream, by its block size.
    size_t decoderState = 0;
};

// libbz2's state for a stream of block size 9, the largest: its block of
// 900,000 four-byte entries and the rest of its state.
const size_t BZIP2_STATE_BYTES = 3700000;

// The rows; `large` adds those of more than a MiB (an imploded single unit
// of 3 MiB, sector tables of 32 and 4 MiB, a hash table of 2^20 entries).
std::vector<CostlyArchive> CostlyArchives(bool large);

// An archive of one member stored as `stored` (as a single unit when
// asked), its block then given `extraFlags` more and the size `claim`: a
// piece made by hand, or a claim its bytes do not back.
std::vector<uint8_t> Claiming(const std::string& name, const std::vector<uint8_t>& stored, bool singleUnit,
                              uint32_t extraFlags, uint32_t claim,
                              const mpqwriter::Options& options = mpqwriter::Options());

// An archive whose hash table of 2^bits entries has `filled` of them taken
// (four by members that hold one byte each, "held0" to "held3", the rest
// by other names) and the others empty; and `absentCount` names it does
// not hold, for lookups of absent names.
std::vector<uint8_t> TableOfNames(unsigned bits, uint32_t filled, uint32_t absentCount,
                                  std::vector<std::string>* absentNames);

}  // namespace reliability

#endif
