// Damages archives from our writer on purpose: rewrites header fields,
// block and hash entries (through their encryption) and sector tables.
#ifndef TESTS_STORM_ARCHIVEEDIT_H
#define TESTS_STORM_ARCHIVEEDIT_H

#include "tools/MpqWriter.h"

#include <cstdint>
#include <vector>

namespace archiveedit {

struct Block {
    uint32_t offset, storedSize, size, flags;
};
struct Hash {
    uint32_t nameA, nameB;
    uint16_t locale, platform;
    uint32_t blockIndex;
};

uint32_t Word(const std::vector<uint8_t>& bytes, uint64_t at);
void SetWord(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value);
void SetHalf(std::vector<uint8_t>& bytes, uint64_t at, uint16_t value);

// The archive's block and hash tables, decrypted, with the block count the
// writer used (one per member).
Block GetBlock(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t blocks, uint32_t index);
void SetBlock(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t blocks, uint32_t index,
              const Block& block);
Hash GetHash(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, uint32_t slot);
void SetHash(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, uint32_t slot, const Hash& hash);
// The whole hash table at once, for tables rewritten entry by entry.
std::vector<Hash> GetHashTable(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout);
void SetHashTable(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, const std::vector<Hash>& table);

// Word `i` of member `member`'s sector table (plain members only).
void SetSectorOffset(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t member, size_t i,
                     uint32_t value);

}  // namespace archiveedit

#endif
