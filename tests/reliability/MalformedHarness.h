// Runs the malformed-archive table against a reader: the reader core
// natively, or storm.dll under Wine. Each archive is written to a real file,
// opened, every member looked up, sized and read twice, and the file is
// compared with what was written once the reader let go of it.
#ifndef TESTS_RELIABILITY_MALFORMEDHARNESS_H
#define TESTS_RELIABILITY_MALFORMEDHARNESS_H

#include "tests/reliability/MalformedArchives.h"

#include <cstdint>
#include <functional>
#include <string>

namespace reliability {

// One archive and at most one member open at a time.
class ReaderUnderTest {
public:
    virtual ~ReaderUnderTest() = default;
    virtual bool OpenArchive(const std::string& path) = 0;
    virtual bool OpenMember(const char* name, uint32_t* size) = 0;
    // Reads the first `count` bytes of the open member into `out`.
    virtual bool ReadMember(uint8_t* out, uint32_t count, uint32_t* read) = 0;
    virtual void CloseMember() = 0;
    virtual void CloseArchive() = 0;
};

// Claimed sizes above this are read in part: a hostile size must not make
// the harness itself run out of memory.
const uint32_t kLargestRead = 64u << 20;

// Seconds one archive may take, opening and reading it all; a reader that
// hangs ends the test program with a message naming the archive.
const unsigned kSecondsPerArchive = 20;

// Checks one row with gtest expectations; `path` is where to write it.
void CheckMalformedArchive(const MalformedArchive& row, ReaderUnderTest& reader, const std::string& path);

// Runs `CheckMalformedArchive` over the whole table under the time bound.
// With `openHandles`, what it counts must not change from one archive to
// the next: each is closed whole.
void CheckAllMalformedArchives(ReaderUnderTest& reader, const std::string& path,
                               const std::function<int()>& openHandles = nullptr);

}  // namespace reliability

#endif
