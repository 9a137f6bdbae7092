// A small parser of our own for archives in tests: the header and the two
// tables, decrypted with the keys the format sheet gives, and a lookup
// that walks the probe path. Independent of both writer and reader.
#ifndef TESTS_WRITER_PARSEDARCHIVE_H
#define TESTS_WRITER_PARSEDARCHIVE_H

#include "storm/MpqCrypto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace parsed {

constexpr uint32_t kHashTableKey = 0xC3AF3770;   // H("(hash table)", 3)
constexpr uint32_t kBlockTableKey = 0xEC83B3A3;  // H("(block table)", 3)

namespace flags {
constexpr uint32_t kImplode = 0x100, kCompress = 0x200, kEncrypted = 0x10000, kFixKey = 0x20000,
                   kPatch = 0x100000, kSingleUnit = 0x01000000, kDeleteMarker = 0x02000000,
                   kChecksums = 0x04000000, kExists = 0x80000000;
}

inline uint32_t Word(const std::vector<uint8_t>& b, uint64_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}
inline uint16_t Half(const std::vector<uint8_t>& b, uint64_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

struct HashEntry {
    uint32_t nameA, nameB;
    uint16_t locale, platform;
    uint32_t blockIndex;
};
struct BlockEntry {
    uint32_t offset, storedSize, size, flags;
};

// The archive as its bytes say, tables decrypted with the sheet's keys.
struct Parsed {
    uint64_t header = 0;
    uint32_t headerSize = 0, archiveSize = 0;
    uint16_t version = 0, sectorShift = 0;
    uint32_t hashOffset = 0, blockOffset = 0, hashCount = 0, blockCount = 0;
    uint64_t highWordOffset = 0;
    std::vector<HashEntry> hash;
    std::vector<BlockEntry> blocks;

    Parsed(const std::vector<uint8_t>& b, uint64_t at, bool encrypted = true) : header(at) {
        EXPECT_EQ(0, memcmp(&b.at(at), "MPQ\x1A", 4));
        headerSize = Word(b, at + 4);
        archiveSize = Word(b, at + 8);
        version = Half(b, at + 0x0C);
        sectorShift = Half(b, at + 0x0E);
        hashOffset = Word(b, at + 0x10);
        blockOffset = Word(b, at + 0x14);
        hashCount = Word(b, at + 0x18);
        blockCount = Word(b, at + 0x1C);
        if (version >= 1) highWordOffset = uint64_t(Word(b, at + 0x20)) | uint64_t(Word(b, at + 0x24)) << 32;
        std::vector<uint8_t> h(b.begin() + at + hashOffset, b.begin() + at + hashOffset + 16 * hashCount);
        std::vector<uint8_t> k(b.begin() + at + blockOffset, b.begin() + at + blockOffset + 16 * blockCount);
        if (encrypted) {
            storm::DecryptBytes(h.data(), h.size(), kHashTableKey);
            storm::DecryptBytes(k.data(), k.size(), kBlockTableKey);
        }
        for (uint32_t i = 0; i < hashCount; ++i)
            hash.push_back({Word(h, 16 * i), Word(h, 16 * i + 4), Half(h, 16 * i + 8), Half(h, 16 * i + 10), Word(h, 16 * i + 12)});
        for (uint32_t i = 0; i < blockCount; ++i)
            blocks.push_back({Word(k, 16 * i), Word(k, 16 * i + 4), Word(k, 16 * i + 8), Word(k, 16 * i + 12)});
    }

    // Walks the probe path as a reader would; -1 when not found.
    int Find(uint32_t index, uint32_t nameA, uint32_t nameB, uint16_t locale) const {
        const uint32_t start = index & (hashCount - 1);
        uint32_t slot = start;
        do {
            const HashEntry& e = hash[slot];
            if (e.blockIndex == 0xFFFFFFFF) return -1;
            if (e.blockIndex != 0xFFFFFFFE && e.nameA == nameA && e.nameB == nameB && e.locale == locale) return int(slot);
            slot = (slot + 1) & (hashCount - 1);
        } while (slot != start);
        return -1;
    }
};

}  // namespace parsed

#endif
