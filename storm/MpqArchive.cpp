// Header search, table reading and name lookup.
#include "storm/MpqArchive.h"

#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"

#include <cstring>
#if defined(__GNUC__) && defined(__i386__)
#include <cpuid.h>
#endif

namespace storm {
namespace {

const uint32_t HEADER_STEP = 512;
// Header candidates are looked at this many bytes at a time; the first look
// is short, since most archives start at the file's first byte.
const size_t FIRST_SCAN_WINDOW = 4 * 1024;
const size_t SCAN_WINDOW = 64 * 1024;
const uint32_t HEADER_BYTES_V1 = 32;
const uint32_t HEADER_BYTES_V2 = 44;
const uint32_t HASH_ENTRY_BYTES = 16;
const uint32_t BLOCK_ENTRY_BYTES = 16;
// Block indexes stop short of the last 256 values, so that the complement
// of every index that names a block lies above every search tag, as
// TagOfEntry needs. A table that big would fill 64 GiB.
const uint32_t MAX_BLOCK_ENTRIES = 0xFFFFFF00;

bool IsArchiveMagic(const uint8_t* p) {
    return p[0] == 'M' && p[1] == 'P' && p[2] == 'Q' && p[3] == 0x1A;
}
bool IsUserDataMagic(const uint8_t* p) {
    return p[0] == 'M' && p[1] == 'P' && p[2] == 'Q' && p[3] == 0x1B;
}
bool IsPowerOfTwo(uint32_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// One byte per hash entry, looked at before the entry itself: 0 ends a
// search (an empty entry), 1 matches no name (a deleted entry), and any
// other value comes from the entry's first name check. So a search passes
// over the entries of other names without touching the table, which keeps
// the lookups of a long list of absent names in a small, cached array.
const uint8_t TAG_EMPTY = 0;
const uint8_t TAG_DELETED = 1;

// The tag of each value of a first check's high byte: the markers' tags 0
// and 1 become 2 and 3, the rest stay.
struct NameTagTable {
    uint8_t tags[256];
    constexpr NameTagTable() : tags() {
        for (unsigned i = 0; i < 256; ++i) {
            tags[i] = uint8_t(i <= TAG_DELETED ? i + 2 : i);
        }
    }
};
constexpr NameTagTable NAME_TAGS;

uint8_t TagOfName(uint32_t nameA) {
    return NAME_TAGS.tags[nameA >> 24];
}

// A block index's complement is 0 for the empty marker, 1 for the deleted
// one, and above every tag for an index that can name a block (see
// MAX_BLOCK_ENTRIES), so the lesser of it and the name's tag is the entry's
// tag. Worked out as arithmetic: the two kinds of entry follow each other at
// random, and a branch would be mispredicted at every other one.
uint8_t TagOfEntry(uint32_t nameA, uint32_t blockIndex) {
    static_assert(uint8_t(~HASH_SLOT_EMPTY) == TAG_EMPTY && uint8_t(~HASH_SLOT_DELETED) == TAG_DELETED,
                  "the markers' complements are their tags");
    const uint32_t complement = ~blockIndex;
    const uint32_t name = TagOfName(nameA);
    const uint32_t lower = 0 - uint32_t(complement < name);
    return uint8_t(name + ((complement - name) & lower));
}

// A search first looks at the tags from its start a machine word at a
// time, for at most this many: most searches for a name the archive lacks
// meet an empty entry within them and end there, with no branch on each
// tag. The tag array holds this many more behind its end, as the search
// would meet them there.
const size_t TAG_WINDOW = 16;

// Whether the search that starts at `tags` surely finds nothing: an empty
// entry comes within the window before any entry with the name's tag. The
// marks of a word are exact up to its first marked byte, which is all this
// asks.
inline bool EndsBeforeAMatch(const uint8_t* tags, uint8_t tag) {
    const size_t ones = ~size_t(0) / 255;
    const size_t highs = ones * 128;
    for (size_t at = 0; at < TAG_WINDOW; at += sizeof(size_t)) {
        size_t word;
        std::memcpy(&word, tags + at, sizeof word);
        const size_t empties = (word - ones) & ~word & highs;
        const size_t same = word ^ (ones * tag);
        const size_t matches = (same - ones) & ~same & highs;
        // The bits of the bytes before the first empty entry (all of them
        // when there is none).
        const size_t before = (empties & (0 - empties)) - 1;
        if (matches & before) {
            return false;
        }
        if (empties) {
            return true;
        }
    }
    return false;
}

// Whether a block can be read: it exists, is not deleted, and lies inside
// the archive. A zero-length member is read without touching its data, so
// where its block points does not matter. Without branches: every block
// is asked at open.
inline bool IsUsable(uint32_t flags, uint32_t size, bool inside) {
    return ((flags & (BLOCK_EXISTS | BLOCK_DELETE_MARKER)) == BLOCK_EXISTS) & (inside | (size == 0));
}

// Whether `storedSize` bytes from `fromHeader` lie inside the archive's
// `archiveBytes`. An offset has at most 48 bits, so the sum cannot wrap.
inline bool LiesInside(uint64_t fromHeader, uint32_t storedSize, uint64_t archiveBytes) {
    return fromHeader + storedSize <= archiveBytes;
}

#if defined(__GNUC__) && defined(__i386__) && !defined(__SSE__)
// The 32-bit build targets processors older than SSE, for which the
// compiler drops prefetch hints altogether; the hint is written out here
// for the processors that know it, and left out on the others, where its
// opcode may not be defined.
bool KnowsPrefetchHints() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE);
}
const bool PREFETCH_HINTS = KnowsPrefetchHints();
#endif

// A hint to fetch the cache line at `p`; no effect on what the program does.
inline void Prefetch(const void* p) {
#if defined(__GNUC__) && defined(__i386__) && !defined(__SSE__)
    if (PREFETCH_HINTS) {
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
    }
#elif defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// The four words of the table entry at `p`, decrypted in the stream's
// order; all are read before the caller writes any back.
inline void DecryptEntry(WordDecryptor& cipher, const uint8_t* p, uint32_t (&words)[4]) {
    for (int k = 0; k < 4; ++k) {
        words[k] = cipher.Next(LoadWord(p + 4 * k));
    }
}

}  // namespace

uint64_t Archive::BytesFrom(uint64_t offset) const {
    const uint64_t archiveBytes = sourceSize - headerPosition;
    return offset < archiveBytes ? archiveBytes - offset : 0;
}

// Block `blockIndex`'s offset from the header: its low word as stored, with the
// high word of a version 2 archive.
inline uint64_t Archive::OffsetFromHeader(size_t blockIndex) const {
    const uint64_t high = blockIndex < highWordsPresent ? LoadHalf(highWords.Get() + 2 * blockIndex) : 0;
    return blockTable[blockIndex].offset | high << 32;
}

bool Archive::Open(ByteSource* input) {
    source = input;
    sourceSize = input->Size();
    ReleaseTables();

    uint8_t window[SCAN_WINDOW];
    size_t windowCapacity = FIRST_SCAN_WINDOW;
    size_t windowBytes = 0;
    for (uint64_t windowStart = 0; windowStart < sourceSize; windowStart += windowBytes) {
        const uint64_t left = sourceSize - windowStart;
        windowBytes = left < windowCapacity ? size_t(left) : windowCapacity;
        windowCapacity = SCAN_WINDOW;
        if (!input->ReadAt(windowStart, window, windowBytes)) {
            return false;
        }
        for (size_t at = 0; at < windowBytes && windowBytes - at >= 4; at += HEADER_STEP) {
            const uint64_t position = windowStart + at;
            HeaderOutcome outcome = HeaderOutcome::Implausible;
            if (IsArchiveMagic(window + at)) {
                outcome = TryHeader(position, window + at, windowBytes - at);
            } else if (IsUserDataMagic(window + at)) {
                // The block's word at +8 says where its archive header lies.
                uint8_t field[4];
                uint8_t magic[4];
                if (input->ReadAt(position + 8, field, 4)) {
                    const uint64_t target = position + LoadWord(field);
                    if (input->ReadAt(target, magic, 4) && IsArchiveMagic(magic)) {
                        outcome = TryHeader(target, nullptr, 0);
                    }
                }
            }
            if (outcome == HeaderOutcome::Opened) {
                return true;
            }
            if (outcome == HeaderOutcome::Failed) {
                return false;
            }
        }
    }
    return false;
}

Archive::HeaderOutcome Archive::TryHeader(uint64_t position, const uint8_t* seen, size_t seenBytes) {
    uint8_t header[HEADER_BYTES_V2] = {};
    const uint64_t available = sourceSize - position;
    if (available < HEADER_BYTES_V1) {
        return HeaderOutcome::Implausible;
    }
    // The bytes the header search already holds are not read again.
    if (seenBytes >= HEADER_BYTES_V2) {
        std::memcpy(header, seen, HEADER_BYTES_V2);
    } else if (!source->ReadAt(position, header, HEADER_BYTES_V1)) {
        return HeaderOutcome::Implausible;
    }

    const uint32_t headerSize = LoadWord(header + 0x04);
    const uint16_t version = LoadHalf(header + 0x0C);
    const uint16_t shift = LoadHalf(header + 0x0E);
    uint64_t hashOffset = LoadWord(header + 0x10);
    uint64_t blockOffset = LoadWord(header + 0x14);
    const uint32_t hashEntries = LoadWord(header + 0x18);
    const uint32_t blockEntries = LoadWord(header + 0x1C);
    uint64_t highWordOffset = 0;

    // Damaged and protected archives often carry wrong size and version
    // fields; only a header that claims the second version and is big enough
    // for it is read with its extra fields.
    const bool second = version >= 1 && headerSize >= HEADER_BYTES_V2;
    if (second) {
        if (available < HEADER_BYTES_V2 ||
            (seenBytes < HEADER_BYTES_V2 &&
             !source->ReadAt(position + HEADER_BYTES_V1, header + HEADER_BYTES_V1,
                             HEADER_BYTES_V2 - HEADER_BYTES_V1))) {
            return HeaderOutcome::Implausible;
        }
        highWordOffset = uint64_t(LoadWord(header + 0x20)) | uint64_t(LoadWord(header + 0x24)) << 32;
        hashOffset |= uint64_t(LoadHalf(header + 0x28)) << 32;
        blockOffset |= uint64_t(LoadHalf(header + 0x2A)) << 32;
    }

    if (shift > MAX_SECTOR_SHIFT || !IsPowerOfTwo(hashEntries) || hashOffset >= available) {
        return HeaderOutcome::Implausible;
    }

    headerPosition = position;
    formatVersion = second ? 2 : 1;
    sectorShift = shift;
    hashTableEntries = hashEntries;
    // Later versions may carry only newer tables; we read the classic ones.
    if (hashOffset == 0 || blockOffset == 0) {
        return HeaderOutcome::Failed;
    }
    if (!LoadHashTable(hashOffset) || !LoadBlockTable(blockOffset, blockEntries, highWordOffset)) {
        ReleaseTables();
        return HeaderOutcome::Failed;
    }
    const RunMeter runs = ParseTables();
    // Without the memory for an index, lookups still work, by the probe.
    if (runs.Pays(searchTags.Get(), hashTable.Count(), hashTableEntries)) {
        index.Build(hashTable.Get(), hashTable.Count(), hashTableEntries, *this);
    }
    return HeaderOutcome::Opened;
}

void Archive::ReleaseTables() {
    hashTable.Release();
    searchTags.Release();
    blockTable.Release();
    usableBlocks.Release();
    highWords.Release();
    highWordsPresent = 0;
    index.Release();
}

bool Archive::LoadHashTable(uint64_t offset) {
    // A table that runs past the end of the source is read as far as it
    // exists; the entries behind that are empty.
    const uint64_t fit = BytesFrom(offset) / HASH_ENTRY_BYTES;
    const size_t present = size_t(fit < hashTableEntries ? fit : hashTableEntries);
    if (!hashTable.Allocate(present) || !searchTags.Allocate(present + TAG_WINDOW)) {
        return false;
    }
    static_assert(sizeof(HashEntry) == HASH_ENTRY_BYTES, "hash entries are read in place");
    return present == 0 ||
           source->ReadAt(headerPosition + offset, hashTable.Get(), present * HASH_ENTRY_BYTES);
}

bool Archive::LoadBlockTable(uint64_t offset, uint32_t entries, uint64_t highWordOffset) {
    const uint64_t fit = BytesFrom(offset) / BLOCK_ENTRY_BYTES;
    const uint32_t kept = entries < MAX_BLOCK_ENTRIES ? entries : MAX_BLOCK_ENTRIES;
    const size_t present = size_t(fit < kept ? fit : kept);
    if (!blockTable.Allocate(present) || !usableBlocks.Allocate((present + 31) / 32)) {
        return false;
    }
    if (present == 0) {
        return true;
    }

    // The high-word table is plain; missing values count as 0.
    if (highWordOffset != 0) {
        const uint64_t highFit = BytesFrom(highWordOffset) / 2;
        const size_t highPresent = size_t(highFit < present ? highFit : present);
        if (!highWords.Allocate(highPresent * 2)) {
            return false;
        }
        if (highPresent != 0 &&
            !source->ReadAt(headerPosition + highWordOffset, highWords.Get(), highPresent * 2)) {
            return false;
        }
        highWordsPresent = highPresent;
    }
    static_assert(sizeof(StoredBlock) == BLOCK_ENTRY_BYTES, "block entries are read in place");
    return source->ReadAt(headerPosition + offset, blockTable.Get(), present * BLOCK_ENTRY_BYTES);
}

// Both tables are decrypted and parsed in place, each entry taken from its
// own bytes before it is written back over them. Each table is one chain of
// the cipher, every word waiting on the one before; an entry of each in
// turn lets the processor work on both chains at once. Hash entries get
// their search tags and the run meter as they are decrypted; block entries
// are kept as stored (BlockAt works out where a block lies), and then each
// gets a bit for whether it is usable, a word of bits at a time so that no
// block asks where its bit goes.
RunMeter Archive::ParseTables() {
    const size_t hashes = hashTable.Count();
    const size_t blocks = blockTable.Count();
    HashEntry* entries = hashTable.Get();
    uint8_t* tags = searchTags.Get();
    StoredBlock* stored = blockTable.Get();
    uint32_t* usable = usableBlocks.Get();
    const uint64_t archiveBytes = sourceSize - headerPosition;
    WordDecryptor hashCipher(HashName("(hash table)", HASH_FILE_KEY));
    WordDecryptor blockCipher(HashName("(block table)", HASH_FILE_KEY));
    // Kept in locals: a store through a byte pointer may change any member,
    // so a member's meter would go through memory at every entry.
    RunMeter meter;

    auto parseHash = [&](size_t i) {
        HashEntry& e = entries[i];
        uint32_t w[4];
        DecryptEntry(hashCipher, reinterpret_cast<const uint8_t*>(&e), w);
        e.nameA = w[0];
        e.nameB = w[1];
        e.locale = uint16_t(w[2]);
        e.platform = uint16_t(w[2] >> 16);
        e.blockIndex = w[3];
        const uint8_t tag = TagOfEntry(w[0], w[3]);
        tags[i] = tag;
        meter.Add(tag == TAG_EMPTY);
    };
    auto parseBlock = [&](size_t i) {
        StoredBlock& b = stored[i];
        uint32_t w[4];
        DecryptEntry(blockCipher, reinterpret_cast<const uint8_t*>(&b), w);
        b = StoredBlock{w[0], w[1], w[2], w[3]};
    };
    // A hash entry beside each block while there are any, then the rest of
    // either table.
    const size_t both = hashes < blocks ? hashes : blocks;
    for (size_t i = 0; i < both; ++i) {
        parseBlock(i);
        parseHash(i);
    }
    for (size_t i = both; i < hashes; ++i) {
        parseHash(i);
    }
    for (size_t i = both; i < blocks; ++i) {
        parseBlock(i);
    }
    // The low word of each block's offset alone: a high word can only move
    // a block further out, so the blocks that have one are asked again
    // below.
    for (size_t first = 0; first < blocks; first += 32) {
        const size_t count = blocks - first < 32 ? blocks - first : 32;
        uint32_t bits = 0;
        for (size_t k = 0; k < count; ++k) {
            const StoredBlock& b = stored[first + k];
            bits |= uint32_t(IsUsable(b.flags, b.size, LiesInside(b.offset, b.storedSize, archiveBytes)))
                    << k;
        }
        usable[first / 32] = bits;
    }

    // Behind the last entry a search meets empty entries, or, when the
    // table is present whole, wraps round to the first ones.
    for (size_t i = 0; i < TAG_WINDOW; ++i) {
        tags[hashes + i] = hashes != 0 && hashes == hashTableEntries ? tags[i % hashes] : TAG_EMPTY;
    }
    for (size_t i = 0; i < highWordsPresent; ++i) {
        const StoredBlock& b = stored[i];
        const bool inside = LiesInside(OffsetFromHeader(i), b.storedSize, archiveBytes);
        if (!IsUsable(b.flags, b.size, inside)) {
            usable[i / 32] &= ~(uint32_t(1) << (i % 32));
        }
    }
    return meter;
}

BlockEntry Archive::BlockAt(size_t blockIndex) const {
    const StoredBlock& stored = blockTable[blockIndex];
    BlockEntry b;
    b.offset = stored.offset;
    b.storedSize = stored.storedSize;
    b.size = stored.size;
    b.flags = stored.flags;
    const uint64_t fromHeader = OffsetFromHeader(blockIndex);
    const bool inside = LiesInside(fromHeader, b.storedSize, sourceSize - headerPosition);
    b.position = inside ? headerPosition + fromHeader : 0;
    b.usable = IsUsable(b.flags, b.size, inside);
    return b;
}

bool Archive::Usable(uint32_t blockIndex) const {
    return blockIndex < blockTable.Count() && (usableBlocks[blockIndex / 32] >> (blockIndex % 32) & 1);
}

bool Archive::Find(const char* name, BlockEntry* block) const {
    PendingLookup lookup;
    uint32_t blockIndex = 0;
    if (!BeginLookup(name, &lookup) || !FinishLookup(lookup, &blockIndex)) {
        return false;
    }
    *block = BlockAt(blockIndex);
    return true;
}

bool Archive::FindByProbe(const char* name, BlockEntry* block) const {
    PendingLookup lookup;
    uint32_t slot = 0;
    if (!BeginProbe(name, &lookup) || !FinishProbe(lookup, &slot)) {
        return false;
    }
    *block = BlockAt(hashTable[slot].blockIndex);
    return true;
}

bool Archive::BeginLookup(const char* name, PendingLookup* lookup) const {
    if (!index.Built()) {
        return BeginProbe(name, lookup);
    }
    const SearchStart h = HashSearchStart(name);
    lookup->settled = true;
    return index.Find(
        h.index & (hashTableEntries - 1), h.nameA, [name] { return HashName(name, HASH_NAME_B); },
        &lookup->slot);
}

bool Archive::FinishLookup(const PendingLookup& lookup, uint32_t* blockIndex) const {
    uint32_t slot = 0;
    if (!FinishSlot(lookup, &slot)) {
        return false;
    }
    *blockIndex = hashTable[slot].blockIndex;
    return true;
}

bool Archive::FinishSlot(const PendingLookup& lookup, uint32_t* slot) const {
    if (!lookup.settled) {
        return FinishProbe(lookup, slot);
    }
    *slot = lookup.slot;
    return true;
}

bool Archive::BeginProbe(const char* name, PendingLookup* lookup) const {
    if (hashTableEntries == 0) {
        return false;
    }
    const SearchStart h = HashSearchStart(name);
    lookup->name = name;
    lookup->nameA = h.nameA;
    lookup->slot = h.index & (hashTableEntries - 1);
    lookup->settled = false;
    if (lookup->slot >= hashTable.Count()) {
        return true;  // the search starts past the end of the source and finds nothing
    }
    // A member's entry most often lies at the start or a few entries on:
    // fetched now, it is on its way while the tags are looked at, the
    // second check hashed and whatever the caller does before Finish.
    // For an absent name the fetch is idle work beside the search.
    Prefetch(hashTable.Get() + lookup->slot);
    return !EndsBeforeAMatch(searchTags.Get() + lookup->slot, TagOfName(h.nameA));
}

bool Archive::FinishProbe(const PendingLookup& lookup, uint32_t* found) const {
    const uint8_t tag = TagOfName(lookup.nameA);
    // The second check is hashed only when an entry's search tag matches
    // the first (one entry in 254 of another name does).
    uint32_t nameB = 0;
    bool haveNameB = false;
    const uint32_t mask = hashTableEntries - 1;
    const size_t present = hashTable.Count();
    const HashEntry* table = hashTable.Get();
    const uint8_t* tags = searchTags.Get();

    uint32_t firstMatch = 0;
    bool matched = false;
    uint32_t slot = lookup.slot;
    for (uint64_t steps = 0; steps < hashTableEntries; ++steps, slot = (slot + 1) & mask) {
        if (slot >= present) {
            break;  // past the end of the source: empty
        }
        if (tags[slot] == TAG_EMPTY) {
            break;
        }
        if (tags[slot] != tag) {
            continue;  // a deleted entry, or another name
        }
        const HashEntry& e = table[slot];
        // The entry is likely far from cache; it is fetched while the
        // second check is hashed.
        Prefetch(&e);
        if (!haveNameB) {
            nameB = HashName(lookup.name, HASH_NAME_B);
            haveNameB = true;
        }
        // Whether the block is usable comes from a small array of bits,
        // so a lookup leaves the block table alone.
        if (e.nameA != lookup.nameA || e.nameB != nameB || !Usable(e.blockIndex)) {
            continue;
        }
        if (e.locale == 0) {
            *found = slot;
            return true;
        }
        if (!matched) {
            firstMatch = slot;
            matched = true;
        }
    }
    if (!matched) {
        return false;
    }
    *found = firstMatch;
    return true;
}

}  // namespace storm
