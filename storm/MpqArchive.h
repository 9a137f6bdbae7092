// An open MPQ archive: finds the header in a byte source, reads the hash and
// block tables, and looks members up by name. Reading a member's bytes is
// MemberReader's job; this class only says where the member lies.
#ifndef STORM_MPQARCHIVE_H
#define STORM_MPQARCHIVE_H

#include "storm/ByteSource.h"
#include "storm/LookupIndex.h"
#include "storm/OwnedArray.h"

#include <cstdint>

namespace storm {

// A block-table entry as the reader uses it.
struct BlockEntry {
    uint64_t position;    // the block's first byte, as an offset in the source
    uint32_t offset;      // low word of its offset from the header (the fix key uses it)
    uint32_t storedSize;  // bytes in the archive, sector table included
    uint32_t size;        // the member's bytes
    uint32_t flags;
    bool usable;  // exists, not deleted, and lies inside the source
};

struct HashEntry {
    uint32_t nameA;
    uint32_t nameB;
    uint16_t locale;
    uint16_t platform;
    uint32_t blockIndex;
};

// A lookup between Archive::BeginLookup and FinishLookup.
struct PendingLookup {
    const char* name = nullptr;
    uint32_t nameA = 0;    // the name's first check
    uint32_t slot = 0;     // where the probe starts, or the answer once settled
    bool settled = false;  // answered already, by the lookup index
};

class Archive : private BlockTest {
public:
    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Searches `input` for the first plausible header and reads its tables.
    // The source must outlive the archive. False when no archive opens.
    bool Open(ByteSource* input);

    // The member stored under `name` (any case, '/' or '\'), preferring the
    // neutral locale. False when there is none, or only unusable ones. By
    // the lookup index when the table has one, else by the linear probe.
    bool Find(const char* name, BlockEntry* block) const;
    // The same answer, always by the linear probe through the table.
    bool FindByProbe(const char* name, BlockEntry* block) const;
    // Find in two steps, for a caller with work of its own to do while the
    // entry of a likely member comes from memory. BeginLookup hashes the
    // name, looks at the search tags and fetches the entry; false means
    // surely absent. FinishLookup then gives Find's answer as the index of
    // the member's block, which Block turns into the entry when it is
    // wanted, so a lookup leaves the block table alone.
    bool BeginLookup(const char* name, PendingLookup* lookup) const;
    bool FinishLookup(const PendingLookup& lookup, uint32_t* blockIndex) const;
    // The entry of a block index FinishLookup gave.
    BlockEntry Block(uint32_t blockIndex) const { return BlockAt(blockIndex); }
    // Whether the table's probe runs were long enough at open for an index.
    bool HasLookupIndex() const { return index.Built(); }

    ByteSource* Source() const { return source; }
    unsigned SectorShift() const { return sectorShift; }
    uint64_t HeaderPosition() const { return headerPosition; }
    int FormatVersion() const { return formatVersion; }
    // Declared table sizes, and how many entries the source really holds.
    uint32_t HashTableEntries() const { return hashTableEntries; }
    size_t HashEntriesPresent() const { return hashTable.Count(); }
    size_t BlockEntriesPresent() const { return blockTable.Count(); }

private:
    // A block-table entry as the table holds it; Find makes the BlockEntry.
    struct StoredBlock {
        uint32_t offset;
        uint32_t storedSize;
        uint32_t size;
        uint32_t flags;
    };

    enum class HeaderOutcome { Implausible, Opened, Failed };
    // `seen` holds the first `seenBytes` bytes at `position` when the
    // header search has them already (null and 0 otherwise).
    HeaderOutcome TryHeader(uint64_t position, const uint8_t* seen, size_t seenBytes);
    void ReleaseTables();
    // The tables' bytes as stored, into the arrays that then hold them
    // parsed; ParseTables decrypts and parses both, and gives the hash
    // table's probe runs, which decide whether an index pays.
    bool LoadHashTable(uint64_t offset);
    bool LoadBlockTable(uint64_t offset, uint32_t entries, uint64_t highWordOffset);
    RunMeter ParseTables();
    // Bytes of the source from `offset` (counted from the header) to its end.
    uint64_t BytesFrom(uint64_t offset) const;
    BlockEntry BlockAt(size_t blockIndex) const;
    uint64_t OffsetFromHeader(size_t blockIndex) const;
    bool Usable(uint32_t blockIndex) const override;
    // The hash-table slot whose entry a lookup answers with, by the index
    // or the probe; the entry's block is usable.
    bool FinishSlot(const PendingLookup& lookup, uint32_t* slot) const;
    bool BeginProbe(const char* name, PendingLookup* lookup) const;
    bool FinishProbe(const PendingLookup& lookup, uint32_t* slot) const;

    ByteSource* source = nullptr;
    uint64_t sourceSize = 0;
    uint64_t headerPosition = 0;
    int formatVersion = 0;
    unsigned sectorShift = 0;
    uint32_t hashTableEntries = 0;
    OwnedArray<HashEntry> hashTable;     // the entries present; the rest read as empty
    OwnedArray<uint8_t> searchTags;      // one per entry present, what a search looks at first, and a few
                                         // more behind them for searches that run past the end
    OwnedArray<StoredBlock> blockTable;  // likewise: missing entries are out of range
    OwnedArray<uint32_t> usableBlocks;   // bit i: block i is usable, as BlockAt says
    OwnedArray<uint8_t> highWords;       // version 2: bits 32..47 of block offsets, as stored
    size_t highWordsPresent = 0;         // entries with a high word; the rest count as 0
    LookupIndex index;                   // built at open for tables with long probe runs
};

}  // namespace storm

#endif
