// On-disk constants of the MPQ format that the reader core shares.
#ifndef STORM_MPQFORMAT_H
#define STORM_MPQFORMAT_H

#include <cstdint>

namespace storm {

// Block flags.
const uint32_t BLOCK_IMPLODED = 0x00000100;
const uint32_t BLOCK_COMPRESSED = 0x00000200;
const uint32_t BLOCK_ENCRYPTED = 0x00010000;
const uint32_t BLOCK_FIX_KEY = 0x00020000;
const uint32_t BLOCK_PATCH = 0x00100000;
const uint32_t BLOCK_SINGLE_UNIT = 0x01000000;
const uint32_t BLOCK_DELETE_MARKER = 0x02000000;
const uint32_t BLOCK_SECTOR_CHECKSUMS = 0x04000000;
const uint32_t BLOCK_EXISTS = 0x80000000;

// Hash-table block indexes with a meaning of their own.
const uint32_t HASH_SLOT_EMPTY = 0xFFFFFFFF;
const uint32_t HASH_SLOT_DELETED = 0xFFFFFFFE;

// The method byte in front of a compressed sector.
const uint8_t METHOD_ZLIB = 0x02;
const uint8_t METHOD_IMPLODE = 0x08;
const uint8_t METHOD_BZIP2 = 0x10;
// A whole value, not bzip2 and zlib together.
const uint8_t METHOD_LZMA = 0x12;

const unsigned MAX_SECTOR_SHIFT = 15;

inline uint32_t LoadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t LoadHalf(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace storm

#endif
