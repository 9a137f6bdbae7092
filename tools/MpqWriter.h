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
    MethodByte,     // compressed flag, sectors are `methodByte` + a payload shorter than
                    // the sector (for methods the reader lacks: Huffman, bzip2, LZMA, ...).
                    // The payload is the sector's zlib stream when that fits, so a reader
                    // that ignores an unknown bit would wrongly succeed; else it is the
                    // sector's bytes but the last two. A sector of 1 byte stays raw.
    ZlibThenImplode,// compressed flag, method byte 0x0A: deflated, then the deflate output imploded
    Bzip2,          // compressed flag, method byte 0x10: one whole bzip2 stream (block size 9)
    ImplodeThenBzip2,// compressed flag, method byte 0x18: imploded, then the implode stream bzip2-ed
    ZlibImplodeBzip2,// compressed flag, method byte 0x1A: deflated, imploded, then bzip2-ed
};

struct Member {
    std::string name;           // as it goes into the hash (backslashes)
    std::vector<uint8_t> data;  // the member's bytes
    Packing packing = Packing::Stored;
    bool encrypted = false;
    bool fixKey = false;        // with encrypted
    bool singleUnit = false;
    bool sectorChecksums = false; // the flag; sectored packed members also get the extra
                                  // table entry and a checksum piece (Adler-32s, plain)
    bool codedLiterals = false; // implode: Huffman-coded literals (else raw)
    unsigned dictionaryBits = 6;// implode: 4, 5 or 6
    uint8_t methodByte = 0;     // Packing::MethodByte only
    uint16_t locale = 0;
    uint32_t extraFlags = 0;    // OR-ed into the block flags (patch, delete marker, ...)
};

struct Options {
    int formatVersion = 1;          // 1 (32-byte header), 2 (44 bytes, high-word table);
                                    // 3 and 4 (68, 208 bytes, later fields 0 but the size)
    unsigned sectorShift = 3;       // sectors of 512 << shift bytes
    uint32_t hashTableEntries = 0;  // 0: a power of two of at least twice the members, and 4
    std::vector<uint8_t> prefix;    // bytes in front of the archive, padded to a multiple of 512
    bool userDataBlock = false;     // put a user-data block ("MPQ\x1B") in front of the header
    uint32_t deletedSlots = 0;      // deleted hash entries put in the probe paths
    bool encryptTables = true;      // hash and block tables encrypted as the format says
    bool highWordTable = true;      // version 2: write the high-word table (all zero here)
    bool tablesBeforeData = false;  // hash and block tables right behind the header
    // With userDataBlock: the header's distance from the block's start. The default
    // is not a multiple of 512, so only a reader that follows the block finds it.
    uint32_t userDataHeaderOffset = 0x110;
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
    std::vector<uint32_t> hashSlots;      // per member: its hash-table entry
    std::vector<uint32_t> blockFlags;     // per member: the flags of its block
    std::vector<uint32_t> fileKeys;       // per member: the key it was encrypted with (0: plain)
    // Per member: its sector table as plain words, offsets from the block's start
    // (empty for stored, single-unit and zero-length members).
    std::vector<std::vector<uint32_t>> sectorTables;
    std::vector<uint32_t> deletedSlots;   // the hash entries marked deleted
    uint64_t archiveSize = 0;             // bytes from the header to the archive's end
    bool tablesEncrypted = true;          // hash and block tables as Options::encryptTables
};

// Builds the archive in memory. Members are placed in the order given, and
// go into the hash table in that order. Zero-length members take no bytes in
// the archive. Empty when the options cannot be met (a hash table too small
// for the members and deleted slots, a sector shift above 15, an implode
// dictionary other than 4, 5 or 6, a user-data offset below 16).
std::vector<uint8_t> BuildArchive(const std::vector<Member>& members, const Options& options,
                                  Layout* layout = nullptr);

// Writes bytes to a file; false on any failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A PKWARE DCL implode stream of `data` (the whole stream, end code included),
// by greedy matching; empty when dictionaryBits is not 4, 5 or 6.
std::vector<uint8_t> Implode(const uint8_t* data, size_t size, bool codedLiterals, unsigned dictionaryBits);

// A whole bzip2 stream of `data` (block size 9, libbz2's default effort).
std::vector<uint8_t> Bzip2(const uint8_t* data, size_t size);

// A deflate stream with a zlib wrapper (best compression).
std::vector<uint8_t> Deflate(const uint8_t* data, size_t size);

// Deterministic test content: `size` bytes from `seed`, compressible when asked
// (text-like words), else noise that neither zlib nor implode can shrink.
std::vector<uint8_t> TestBytes(size_t size, uint32_t seed, bool compressible);

}  // namespace mpqwriter

#endif
