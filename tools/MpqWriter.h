// Our writer of MPQ archives, for tests, benchmarks and the demo archive.
// It makes every feature the reader supports, and lets tests say exactly
// where each piece landed so they can damage an archive on purpose.
// Portable C++ (no Win32): it builds natively and for Windows.
#ifndef TOOLS_MPQWRITER_H
#define TOOLS_MPQWRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace mpqwriter {

enum class Packing {
    Stored,         // neither compressed nor imploded
    Zlib,           // compressed flag, method byte 0x02 (deflate, zlib wrapper)
    Implode,        // implode flag 0x100: DCL streams, no method byte
    ImplodeByMask,  // compressed flag, method byte 0x08 (DCL implode)
    MethodByte,     // compressed flag, sectors are `methodByte` + the data as it is
                    // (for methods the reader lacks: Huffman, bzip2, LZMA, ...)
};

struct Member {
    std::string name;           // as it goes into the hash (backslashes)
    std::vector<uint8_t> data;  // the member's bytes
    Packing packing = Packing::Stored;
    bool encrypted = false;
    bool fixKey = false;        // with encrypted
    bool singleUnit = false;
    bool sectorChecksums = false;
    bool codedLiterals = false; // implode: Huffman-coded literals (else raw)
    unsigned dictionaryBits = 6;// implode: 4, 5 or 6
    uint8_t methodByte = 0;     // Packing::MethodByte only
    uint16_t locale = 0;
    uint32_t extraFlags = 0;    // OR-ed into the block flags (patch, delete marker, ...)
};

struct Options {
    int formatVersion = 1;          // 1 (32-byte header) or 2 (44 bytes, high-word table)
    unsigned sectorShift = 3;       // sectors of 512 << shift bytes
    uint32_t hashTableEntries = 0;  // 0: a power of two of at least twice the members
    std::vector<uint8_t> prefix;    // bytes in front of the archive, padded to a multiple of 512
    bool userDataBlock = false;     // put a user-data block ("MPQ\x1B") in front of the header
    uint32_t deletedSlots = 0;      // deleted hash entries put in the probe paths
    bool encryptTables = true;      // hash and block tables encrypted as the format says
};

// Where the pieces of a built archive lie, as file offsets.
struct Layout {
    uint64_t headerOffset = 0;        // the archive header
    uint64_t userDataOffset = 0;      // the user-data block, when there is one
    uint64_t hashTableOffset = 0;
    uint64_t blockTableOffset = 0;
    uint64_t highWordTableOffset = 0; // 0 when absent
    uint32_t hashTableEntries = 0;
    std::vector<uint64_t> memberOffsets;  // per member, in the order given: its block's start
    std::vector<uint32_t> storedSizes;    // per member: bytes in the archive
    std::vector<uint32_t> blockIndexes;   // per member: its block-table index
};

// Builds the archive in memory. Members are placed in the order given.
std::vector<uint8_t> BuildArchive(const std::vector<Member>& members, const Options& options,
                                  Layout* layout = nullptr);

// Writes bytes to a file; false on any failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A PKWARE DCL implode stream of `data` (the whole stream, end code included).
std::vector<uint8_t> Implode(const uint8_t* data, size_t size, bool codedLiterals, unsigned dictionaryBits);

// Deterministic test content: `size` bytes from `seed`, compressible when asked.
std::vector<uint8_t> TestBytes(size_t size, uint32_t seed, bool compressible);

}  // namespace mpqwriter

#endif
