// Damaged and protected archives, made by our writer and then broken on
// purpose, each with what a reader must make of it: whether it opens, and
// for every member whether it reads its exact bytes, fails to read (0 bytes,
// no data) or is not found. The same table drives the reader core natively
// and storm.dll under Wine, and seeds the reader's fuzzer.
#ifndef TESTS_RELIABILITY_MALFORMEDARCHIVES_H
#define TESTS_RELIABILITY_MALFORMEDARCHIVES_H

#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

enum class Outcome {
    Exact,     // found, its size is the member's, and it reads exactly its bytes
    ReadFails, // found, but every read of it fails
    NotFound,  // the lookup fails
};

struct ExpectedMember {
    std::string name;
    Outcome outcome;
    std::vector<uint8_t> data;  // the member's bytes (Exact only)
};

struct MalformedArchive {
    std::string what;
    std::vector<uint8_t> bytes;
    bool opens;
    // Every member of the undamaged archive, and a name it never held.
    std::vector<ExpectedMember> members;
};

std::vector<MalformedArchive> MalformedArchives();

// An implode stream with raw literals and 4 KiB dictionary that never
// reaches its end code within `length` bytes: literals only, or one
// literal 'A' and then copies of 518 bytes at distance 1 that soon fill
// any sector.
std::vector<uint8_t> EndlessImplodeStream(size_t length, bool copies);

}  // namespace reliability

#endif
