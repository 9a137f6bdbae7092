// Damages archives from our writer on purpose: rewrites header fields,
// block and hash entries (through their encryption), sector tables and the
// stored pieces themselves. The free functions edit any archive's bytes
// given the writer's layout, reading what the archive holds now; `Archive` holds an archive the writer made and
// names the same edits by member, for the damaged-archive tables.
#ifndef TESTS_STORM_ARCHIVEEDIT_H
#define TESTS_STORM_ARCHIVEEDIT_H

#include "tools/MpqWriter.h"

#include <cstdint>
#include <functional>
#include <string>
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

// Little-endian fields; an edit outside the bytes throws std::logic_error.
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

// Word `i` of member `member`'s sector table as the archive holds it now,
// through the member's encryption when it has one.
uint32_t SectorOffset(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t member, size_t i);
void SetSectorOffset(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t member, size_t i,
                     uint32_t value);

// 512 bytes that start like an archive header (format version 0) with the
// fields given, for a prefix before a real archive; the tables it points at
// are whatever lies there.
struct FakeHeaderFields {
    uint32_t archiveSize;
    uint16_t sectorShift;
    uint32_t hashOffset, blockOffset, hashEntries, blockCount;
};
std::vector<uint8_t> FakeHeader(const FakeHeaderFields& fields);
// 512 bytes of a user-data block whose archive header would lie `offset`
// bytes from its start; `size` is its own size field.
std::vector<uint8_t> UserDataBlock(uint32_t offset, uint32_t size);

// An archive our writer made from `members`, and edits on it by member name.
class Archive {
public:
    explicit Archive(std::vector<mpqwriter::Member> members, const mpqwriter::Options& options = mpqwriter::Options());

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    const mpqwriter::Layout& Layout() const { return layout_; }
    const std::vector<mpqwriter::Member>& Members() const { return members_; }
    size_t Index(const std::string& name) const;
    size_t Size() const { return bytes_.size(); }

    // Header fields, counted from the archive header.
    uint32_t HeaderWord(uint32_t field) const;
    void SetHeaderWord(uint32_t field, uint32_t value);
    void SetHeaderHalf(uint32_t field, uint16_t value);
    uint32_t BlockCount() const { return HeaderWord(0x1C); }
    uint32_t HashEntries() const { return layout_.hashTableEntries; }

    uint32_t BlockIndexOf(const std::string& name) const { return layout_.blockIndexes[Index(name)]; }
    Block BlockOf(const std::string& name) const;
    void SetBlockOf(const std::string& name, const Block& block);
    void EditBlockOf(const std::string& name, const std::function<void(Block&)>& edit);
    // The high 16 bits of the member's block offset (format version 2).
    void SetHighWordOf(const std::string& name, uint16_t value);
    // Appends a block entry; the block table must be the archive's last piece.
    uint32_t AddBlock(const Block& block);

    uint32_t HashSlotOf(const std::string& name) const { return layout_.hashSlots[Index(name)]; }
    // Where a lookup of `name` starts.
    uint32_t HomeSlotOf(const std::string& name) const;
    Hash GetHash(uint32_t slot) const;
    void SetHash(uint32_t slot, const Hash& hash);
    // The first slot from `from` on (wrapping) that is empty.
    uint32_t FreeSlotFrom(uint32_t from) const;
    // Puts an entry with `name`'s checks, `blockIndex` and `locale` where
    // its real entry stood, on its probe path, and moves the real one to the
    // first free slot behind it: a lookup meets the shadow first.
    void ShadowEntry(const std::string& name, uint32_t blockIndex, uint16_t locale = 0);

    // Copies the first `keep` entries of a table (as stored) to the end of
    // the file and points header field `field` there: the rest lies past
    // the end.
    void MoveTableToEnd(uint64_t tableOffset, uint32_t keep, uint32_t field);

    // Word `i` of the member's sector table, as the archive holds it now.
    uint32_t SectorOffset(const std::string& name, size_t i) const;
    void SetSectorOffset(const std::string& name, size_t i, uint32_t value);
    // Piece `i` of the member: sector i's, where the sector table now puts
    // it, or the whole stored unit of a single-unit member (i = 0).
    uint32_t PieceLength(const std::string& name, size_t i) const;
    // Overwrites sector `i`'s compressed piece (plain members), padding
    // with zeros.
    void ReplacePiece(const std::string& name, size_t i, std::vector<uint8_t> piece);
    // Flips bits of byte `at` of piece `i`, as stored (encrypted or not).
    void SpoilPiece(const std::string& name, size_t i, size_t at, uint8_t bits);

    void Cut(uint64_t size);

private:
    // Where piece `i` of the member starts in the file.
    uint64_t PieceStart(const std::string& name, size_t i) const;

    std::vector<mpqwriter::Member> members_;
    uint32_t sectorBytes_;
    std::vector<uint8_t> bytes_;
    mpqwriter::Layout layout_;
};

}  // namespace archiveedit

#endif
