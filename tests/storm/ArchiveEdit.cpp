// Table edits through the format's encryption.
#include "tests/storm/ArchiveEdit.h"

#include "storm/MpqCrypto.h"

namespace archiveedit {
namespace {

uint32_t HashKey() { return storm::HashName("(hash table)", storm::HASH_FILE_KEY); }
uint32_t BlockKey() { return storm::HashName("(block table)", storm::HASH_FILE_KEY); }

std::vector<uint8_t> Plain(const std::vector<uint8_t>& bytes, uint64_t at, size_t size, uint32_t key) {
    std::vector<uint8_t> table(bytes.begin() + at, bytes.begin() + at + size);
    storm::DecryptBytes(table.data(), table.size(), key);
    return table;
}

void PutBack(std::vector<uint8_t>& bytes, uint64_t at, std::vector<uint8_t> table, uint32_t key) {
    storm::EncryptBytes(table.data(), table.size(), key);
    std::copy(table.begin(), table.end(), bytes.begin() + at);
}

Hash HashFrom(const std::vector<uint8_t>& t, uint32_t slot) {
    const uint64_t at = uint64_t(slot) * 16;
    return Hash{Word(t, at), Word(t, at + 4), uint16_t(t[at + 8] | t[at + 9] << 8), uint16_t(t[at + 10] | t[at + 11] << 8),
                Word(t, at + 12)};
}

void PutHash(std::vector<uint8_t>& t, uint32_t slot, const Hash& hash) {
    const uint64_t at = uint64_t(slot) * 16;
    SetWord(t, at, hash.nameA);
    SetWord(t, at + 4, hash.nameB);
    SetHalf(t, at + 8, hash.locale);
    SetHalf(t, at + 10, hash.platform);
    SetWord(t, at + 12, hash.blockIndex);
}

std::vector<uint8_t> PlainHashTable(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout) {
    return Plain(bytes, layout.hashTableOffset, size_t(layout.hashTableEntries) * 16, HashKey());
}

}  // namespace

uint32_t Word(const std::vector<uint8_t>& b, uint64_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void SetWord(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

void SetHalf(std::vector<uint8_t>& b, uint64_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

Block GetBlock(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t blocks, uint32_t index) {
    const std::vector<uint8_t> t = Plain(bytes, layout.blockTableOffset, blocks * 16, BlockKey());
    return Block{Word(t, index * 16), Word(t, index * 16 + 4), Word(t, index * 16 + 8), Word(t, index * 16 + 12)};
}

void SetBlock(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t blocks, uint32_t index,
              const Block& block) {
    std::vector<uint8_t> t = Plain(bytes, layout.blockTableOffset, blocks * 16, BlockKey());
    SetWord(t, index * 16, block.offset);
    SetWord(t, index * 16 + 4, block.storedSize);
    SetWord(t, index * 16 + 8, block.size);
    SetWord(t, index * 16 + 12, block.flags);
    PutBack(bytes, layout.blockTableOffset, t, BlockKey());
}

Hash GetHash(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, uint32_t slot) {
    return HashFrom(PlainHashTable(bytes, layout), slot);
}

void SetHash(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, uint32_t slot, const Hash& hash) {
    std::vector<uint8_t> t = PlainHashTable(bytes, layout);
    PutHash(t, slot, hash);
    PutBack(bytes, layout.hashTableOffset, t, HashKey());
}

std::vector<Hash> GetHashTable(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout) {
    const std::vector<uint8_t> t = PlainHashTable(bytes, layout);
    std::vector<Hash> table;
    for (uint32_t slot = 0; slot < layout.hashTableEntries; ++slot) table.push_back(HashFrom(t, slot));
    return table;
}

void SetHashTable(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, const std::vector<Hash>& table) {
    std::vector<uint8_t> t(table.size() * 16);
    for (uint32_t slot = 0; slot < table.size(); ++slot) PutHash(t, slot, table[slot]);
    PutBack(bytes, layout.hashTableOffset, t, HashKey());
}

void SetSectorOffset(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t member, size_t i,
                     uint32_t value) {
    SetWord(bytes, layout.memberOffsets[member] + 4 * i, value);
}

}  // namespace archiveedit
