// On-disk constants of the MPQ format that the reader core shares.
#ifndef STORM_MPQFORMAT_H
#define STORM_MPQFORMAT_H

#include <cstdint>

namespace storm {

// Block flags.
const uint32_t kBlockImploded = 0x00000100;
const uint32_t kBlockCompressed = 0x00000200;
const uint32_t kBlockEncrypted = 0x00010000;
const uint32_t kBlockFixKey = 0x00020000;
const uint32_t kBlockPatch = 0x00100000;
const uint32_t kBlockSingleUnit = 0x01000000;
const uint32_t kBlockDeleteMarker = 0x02000000;
const uint32_t kBlockSectorChecksums = 0x04000000;
const uint32_t kBlockExists = 0x80000000;

// Hash-table block indexes with a meaning of their own.
const uint32_t kHashSlotEmpty = 0xFFFFFFFF;
const uint32_t kHashSlotDeleted = 0xFFFFFFFE;

// The method byte in front of a compressed sector.
const uint8_t kMethodZlib = 0x02;
const uint8_t kMethodImplode = 0x08;
const uint8_t kMethodBzip2 = 0x10;
// A whole value, not bzip2 and zlib together.
const uint8_t kMethodLzma = 0x12;

const unsigned kMaxSectorShift = 15;

inline uint32_t LoadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t LoadHalf(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace storm

#endif
