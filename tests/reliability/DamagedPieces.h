// Members with one damaged piece (a sector's, or the single unit), for
// each method and each combination of methods the reader decodes: bytes
// flipped early or late in the piece's stream, or a stage whose stream
// holds bytes behind the next stage's end. Each is read at counts short of
// the piece, into it and past it, into a buffer whose bytes all start as a
// pattern: a read that reaches into the piece fails, however few of its
// bytes it asks for; one that stops short of it gives exactly the member's
// first bytes; and no read leaves a byte it was not asked for, nor, when it
// fails, one it wrote. The same table drives the reader core natively and
// storm.dll under Wine.
#ifndef TESTS_RELIABILITY_DAMAGEDPIECES_H
#define TESTS_RELIABILITY_DAMAGEDPIECES_H

#include "tests/reliability/MalformedHarness.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

struct DamagedPiece {
    std::string what;
    std::vector<uint8_t> bytes;  // the archive
    std::string name;            // its one member
    std::vector<uint8_t> data;   // the member's bytes as they were written
    // The member's bytes that the damaged piece holds: [pieceStart, pieceEnd).
    uint32_t pieceStart;
    uint32_t pieceEnd;
    uint32_t sectorSize;
};

std::vector<DamagedPiece> DamagedPieces();

// The counts a row is read at: none, a few bytes, around the sector size
// and the damaged piece's start, and the member's whole size.
std::vector<uint32_t> DamagedPieceCounts(const DamagedPiece& row);

// Reads every row at each of its counts through `reader`, with gtest
// expectations; `path` is where each archive is written.
void CheckDamagedPieces(ReaderUnderTest& reader, const std::string& path);

}  // namespace reliability

#endif
