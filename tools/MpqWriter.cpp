// Builds MPQ archives for tests, benchmarks and the demo: members packed
// sector by sector, the hash and block tables, the header (versions 1 to 4,
// read as 1 or 2), and what may stand in front of it.
#include "tools/MpqWriter.h"

#include "storm/MpqCrypto.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mpqwriter {
namespace {

// Bits of the flags word in a block table entry, put together by BlockFlags.
constexpr uint32_t kFlagImplode = 0x00000100;
constexpr uint32_t kFlagCompress = 0x00000200;
constexpr uint32_t kFlagEncrypted = 0x00010000;
constexpr uint32_t kFlagFixKey = 0x00020000;
constexpr uint32_t kFlagSingleUnit = 0x01000000;
constexpr uint32_t kFlagSectorChecksums = 0x04000000;
constexpr uint32_t kFlagExists = 0x80000000;

// An empty slot ends a lookup, while a deleted one only makes it go on to the next slot. Both
// values stand where a block index would.
constexpr uint32_t kSlotEmpty = 0xFFFFFFFF;
constexpr uint32_t kSlotDeleted = 0xFFFFFFFE;

// These are bits, so chained methods share one byte: deflate followed by implode is 0x02 | 0x08 =
// 0x0A.
constexpr uint8_t kMethodZlib = 0x02;
constexpr uint8_t kMethodImplode = 0x08;
constexpr uint8_t kMethodBzip2 = 0x10;

// Readers look for the archive header at multiples of 512 bytes, so a prefix must be filled up to
// one.
constexpr size_t kPrefixAlignment = 512;
constexpr uint32_t kUserDataHeaderBytes = 16;
// The largest sector is thus 512 << 15 bytes, or 16 MiB.
constexpr unsigned kMaxSectorShift = 15;

void PutWord(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}
void PutHalf(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
// Grows the vector first and then fills the four new bytes, low byte first.
void AppendWord(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    PutWord(&out[out.size() - 4], value);
}
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The 0 for an unknown version is what OptionsCanBeMet takes as a refusal.
uint32_t HeaderBytes(int formatVersion) {
    switch (formatVersion) {
        case 1: return 32;
        case 2: return 44;
        case 3: return 68;
        case 4: return 208;
        default: return 0;
    }
}

// MethodByte is left out whatever its byte says, because its payload comes from Deflate and no
// dictionary size is used.
bool UsesImplode(Packing packing) {
    return packing == Packing::Implode || packing == Packing::ImplodeByMask || packing == Packing::ZlibThenImplode ||
           packing == Packing::ImplodeThenBzip2 || packing == Packing::ZlibImplodeBzip2;
}

// The implode and compressed flags exclude each other, and neither is set for stored members. An
// encrypted Zlib member with a fix key gets 0x80030200. The flags describe the member as asked
// for, even if each of its sectors ended up raw.
uint32_t BlockFlags(const Member& m) {
    uint32_t flags = kFlagExists | m.extraFlags;
    if (m.packing == Packing::Implode)
        flags |= kFlagImplode;
    else if (m.packing != Packing::Stored)
        flags |= kFlagCompress;
    if (m.encrypted) flags |= kFlagEncrypted;
    if (m.fixKey) flags |= kFlagFixKey;
    if (m.singleUnit) flags |= kFlagSingleUnit;
    if (m.sectorChecksums) flags |= kFlagSectorChecksums;
    return flags;
}

std::vector<uint8_t> WithMethodByte(uint8_t method, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(payload.size() + 1);
    out[0] = method;
    std::copy(payload.begin(), payload.end(), out.begin() + 1);
    return out;
}

// One sector (or a single unit) as it goes into the archive: packed when
// that is smaller than its bytes, else raw, so that the reader can tell the
// two apart by the stored length alone.
std::vector<uint8_t> PackPiece(const Member& m, const uint8_t* data, size_t size) {
    std::vector<uint8_t> packed;
    switch (m.packing) {
        case Packing::Stored:
            break;
        case Packing::Zlib:
            packed = WithMethodByte(kMethodZlib, Deflate(data, size));
            break;
        case Packing::Implode:
            packed = Implode(data, size, m.codedLiterals, m.dictionaryBits);
            break;
        case Packing::ImplodeByMask:
            packed = WithMethodByte(kMethodImplode, Implode(data, size, m.codedLiterals, m.dictionaryBits));
            break;
        // The mask tells which methods were used but not their order; a reader has to explode
        // first and then inflate.
        case Packing::ZlibThenImplode: {
            const std::vector<uint8_t> deflated = Deflate(data, size);
            packed = WithMethodByte(kMethodZlib | kMethodImplode,
                                    Implode(deflated.data(), deflated.size(), m.codedLiterals, m.dictionaryBits));
            break;
        }
        case Packing::Bzip2:
            packed = WithMethodByte(kMethodBzip2, Bzip2(data, size));
            break;
        case Packing::ImplodeThenBzip2: {
            const std::vector<uint8_t> imploded = Implode(data, size, m.codedLiterals, m.dictionaryBits);
            packed = WithMethodByte(kMethodBzip2 | kMethodImplode, Bzip2(imploded.data(), imploded.size()));
            break;
        }
        case Packing::ZlibImplodeBzip2: {
            const std::vector<uint8_t> deflated = Deflate(data, size);
            const std::vector<uint8_t> imploded =
                Implode(deflated.data(), deflated.size(), m.codedLiterals, m.dictionaryBits);
            packed = WithMethodByte(kMethodBzip2 | kMethodImplode | kMethodZlib,
                                    Bzip2(imploded.data(), imploded.size()));
            break;
        }
        case Packing::MethodByte:
            packed = WithMethodByte(m.methodByte, Deflate(data, size));
            // Reached when the zlib stream does not make the piece shorter. The method byte and
            // all but two of the bytes give size - 1, so 100 bytes become 99 and still count as
            // packed below. With one byte there is nothing to drop, and the piece stays raw.
            if (packed.size() >= size && size >= 2) {
                packed.assign(1, m.methodByte);
                packed.insert(packed.end(), data, data + size - 2);
            }
            break;
    }
    // Equal length must go raw too: a packed piece as long as its data would be read as unpacked.
    // Stored leaves `packed` empty and also ends up below.
    if (!packed.empty() && packed.size() < size) return packed;
    return std::vector<uint8_t>(data, data + size);
}

// What PackMember hands to BuildArchive: the bytes for the archive, and the plain sector table and
// key, which are kept for Layout only.
struct PackedMember {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> sectorTable;
    uint32_t key = 0;
};

// `blockOffset` counts from the archive header; the fix key depends on it.
PackedMember PackMember(const Member& m, uint32_t blockOffset, size_t sectorSize) {
    PackedMember out;
    const size_t size = m.data.size();
    // An empty member has no block bytes, no sector table and key 0, even when marked encrypted.
    if (size == 0) return out;
    // The offset and size take part in the key, so the member's place in the archive must be
    // settled before it is packed.
    if (m.encrypted) out.key = storm::FileKey(m.name.c_str(), m.fixKey, blockOffset, uint32_t(size));
    const uint8_t* data = m.data.data();

    // A single unit is one piece under the plain file key, and carries no sector table.
    if (m.singleUnit) {
        out.bytes = PackPiece(m, data, size);
        if (m.encrypted) storm::EncryptBytes(out.bytes.data(), out.bytes.size(), out.key);
        return out;
    }

    // Rounded up, so a short last sector counts: 10000 bytes in sectors of 4096 make 3, the last
    // with 1808 bytes.
    const size_t sectors = (size + sectorSize - 1) / sectorSize;
    // Stored sectors have a fixed length, so their offsets can be worked out and no table is
    // written. Encryption still goes sector by sector, each with the file key plus its index, so
    // that one sector can be read alone.
    if (m.packing == Packing::Stored) {
        out.bytes.assign(data, data + size);
        if (m.encrypted)
            for (size_t i = 0; i < sectors; ++i)
                storm::EncryptBytes(&out.bytes[i * sectorSize], std::min(sectorSize, size - i * sectorSize),
                                    out.key + uint32_t(i));
        return out;
    }

    // One offset for the start of each sector and one for the end of the last; the checksum piece
    // needs one more. Three sectors take 4 words, or 5 with checksums.
    const size_t tableWords = sectors + (m.sectorChecksums ? 2 : 1);
    std::vector<uint8_t> body;
    std::vector<uint32_t> checksums;
    // The table lies in front of the sectors, so its own length is the offset of the first one.
    out.sectorTable.push_back(uint32_t(tableWords * 4));
    for (size_t i = 0; i < sectors; ++i) {
        const size_t start = i * sectorSize;
        std::vector<uint8_t> piece = PackPiece(m, data + start, std::min(sectorSize, size - start));
        // Encryption comes after packing, since encrypted bytes would hardly shrink. The checksum
        // below is taken over the piece as stored, so it has to follow this line.
        if (m.encrypted) storm::EncryptBytes(piece.data(), piece.size(), out.key + uint32_t(i));
        checksums.push_back(uint32_t(adler32(adler32(0, nullptr, 0), piece.data(), uInt(piece.size()))));
        Append(body, piece);
        // The end of this piece is also the start of the next, and the difference is the stored
        // length. With a 16-byte table and pieces of 1000 and 1200 bytes the entries are 16, 1016
        // and 2216.
        out.sectorTable.push_back(uint32_t(tableWords * 4 + body.size()));
    }
    if (m.sectorChecksums) {
        // Not verified by our reader; one Adler-32 per stored sector, plain.
        for (uint32_t sum : checksums) AppendWord(body, sum);
        // Closes the checksum piece, as the entry before it marks where that piece starts.
        out.sectorTable.push_back(uint32_t(tableWords * 4 + body.size()));
    }

    std::vector<uint8_t> table;
    for (uint32_t offset : out.sectorTable) AppendWord(table, offset);
    // The table uses the key before that of sector 0, and the subtraction wraps for key 0. Only
    // this copy is encrypted; out.sectorTable stays plain for Layout.
    if (m.encrypted) storm::EncryptBytes(table.data(), table.size(), out.key - 1);
    out.bytes = std::move(table);
    Append(out.bytes, body);
    return out;
}

// A fresh entry has all bits set, which makes it an empty slot.
struct HashEntry {
    uint32_t nameA = kSlotEmpty;
    uint32_t nameB = kSlotEmpty;
    uint16_t locale = 0xFFFF;
    uint16_t platform = 0xFFFF;
    uint32_t blockIndex = kSlotEmpty;
};

// Steps forward from the home slot and wraps at the end: in a table of 8, start 14 is slot 6, and
// if 6 and 7 are taken the answer is 0. Masking needs a power of two as table size. The loop ends
// only if an empty slot exists, which OptionsCanBeMet ensures by its count. Deleted slots are not
// reused.
uint32_t FirstEmptySlot(const std::vector<HashEntry>& table, uint32_t start) {
    const uint32_t mask = uint32_t(table.size() - 1);
    uint32_t slot = start & mask;
    while (table[slot].blockIndex != kSlotEmpty) slot = (slot + 1) & mask;
    return slot;
}

// Members go in in the order given, each at the first empty slot from its
// home. A deleted slot is put in front of each of the first members, so a
// lookup must step over it; a deleted slot keeps the checks of the name
// that was there, as in archives where a member was removed and re-added.
std::vector<HashEntry> BuildHashTable(const std::vector<Member>& members, uint32_t entries, uint32_t deletedSlots,
                                      Layout& layout) {
    std::vector<HashEntry> table(entries);
    uint32_t deletedLeft = deletedSlots;
    for (size_t i = 0; i < members.size(); ++i) {
        const storm::NameHashes h = storm::HashForLookup(members[i].name.c_str());
        uint32_t slot = FirstEmptySlot(table, h.index);
        if (deletedLeft > 0) {
            table[slot] = HashEntry{h.nameA, h.nameB, members[i].locale, 0, kSlotDeleted};
            layout.deletedSlots.push_back(slot);
            --deletedLeft;
            // The marker now holds the slot found first, so the member moves on to the next empty
            // one behind it.
            slot = FirstEmptySlot(table, slot);
        }
        // The index into the block table is the member's position, so BuildArchive must write the
        // blocks in the same order.
        table[slot] = HashEntry{h.nameA, h.nameB, members[i].locale, 0, uint32_t(i)};
        layout.hashSlots.push_back(slot);
    }
    // Markers left over when there are more of them than members fill the empty slots from 0
    // upwards, with no name to keep.
    for (uint32_t slot = 0; deletedLeft > 0; --deletedLeft) {
        slot = FirstEmptySlot(table, slot);
        table[slot] = HashEntry{0, 0, 0, 0, kSlotDeleted};
        layout.deletedSlots.push_back(slot);
    }
    return table;
}

// At most half of the table is taken by members, which keeps probe paths short: 5 members get 16
// entries, since 8 is less than 10.
uint32_t DefaultHashEntries(size_t members) {
    uint32_t entries = 4;
    while (entries < 2 * members) entries *= 2;
    return entries;
}

// Taking 1 away flips the lowest set bit and those below it, so only a single bit leaves 0: 8 & 7
// is 0, but 12 & 11 is 8.
bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Runs before anything is built, as the steps after it rely on these limits without checking
// again.
bool OptionsCanBeMet(const std::vector<Member>& members, const Options& options, uint32_t hashEntries) {
    if (HeaderBytes(options.formatVersion) == 0) return false;
    if (options.sectorShift > kMaxSectorShift) return false;
    if (!IsPowerOfTwo(hashEntries)) return false;
    // Added in 64 bits so that a huge deletedSlots cannot wrap round to a small sum. An exactly
    // full table is allowed.
    if (uint64_t(members.size()) + options.deletedSlots > hashEntries) return false;
    if (options.userDataBlock && options.userDataHeaderOffset < kUserDataHeaderBytes) return false;
    // Implode returns nothing for other sizes, and PackPiece would then store a lone method byte
    // as if it were a packed sector.
    for (const Member& m : members)
        if (UsesImplode(m.packing) && (m.dictionaryBits < 4 || m.dictionaryBits > 6)) return false;
    return true;
}

}  // namespace

std::vector<uint8_t> Bzip2(const uint8_t* data, size_t size) {
    // The bound libbz2 documents for its output: 1% and 600 bytes more.
    unsigned bound = unsigned(size + size / 100 + 600);
    std::vector<uint8_t> out(bound);
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &bound,
                                 reinterpret_cast<char*>(const_cast<uint8_t*>(data)), unsigned(size), 9, 0, 0) != BZ_OK)
        return {};
    // The call takes `bound` as the room available and leaves the real length in it; Deflate works
    // the same way.
    out.resize(bound);
    return out;
}

std::vector<uint8_t> Deflate(const uint8_t* data, size_t size) {
    uLongf bound = compressBound(uLong(size));
    std::vector<uint8_t> out(bound);
    if (compress2(out.data(), &bound, data, uLong(size), Z_BEST_COMPRESSION) != Z_OK) return {};
    out.resize(bound);
    return out;
}

// Places are worked out before bytes are made: first the prefix and user data, which fix where the
// header starts, then the table sizes, which fix where the data starts. Only then can members be
// packed, because their keys may depend on their offsets. The header is filled in last, when the
// data's size is known.
std::vector<uint8_t> BuildArchive(const std::vector<Member>& members, const Options& options, Layout* layoutOut) {
    const uint32_t hashEntries = options.hashTableEntries ? options.hashTableEntries : DefaultHashEntries(members.size());
    if (!OptionsCanBeMet(members, options, hashEntries)) return {};

    Layout layout;
    layout.hashTableEntries = hashEntries;
    std::vector<uint8_t> out = options.prefix;
    // A prefix of 700 bytes grows to 1024 with zeros, one of 512 stays, and an empty one adds
    // nothing.
    if (!out.empty()) out.resize((out.size() + kPrefixAlignment - 1) / kPrefixAlignment * kPrefixAlignment);

    if (options.userDataBlock) {
        layout.userDataOffset = out.size();
        const uint8_t magic[4] = {'M', 'P', 'Q', 0x1B};
        out.insert(out.end(), magic, magic + 4);
        AppendWord(out, options.userDataHeaderOffset - kUserDataHeaderBytes);  // user data bytes
        AppendWord(out, options.userDataHeaderOffset);                         // the header, from here
        AppendWord(out, kUserDataHeaderBytes);
        // Fills the user data up to the promised distance, so the header starts exactly there; the
        // default 0x110 means 256 filler bytes.
        for (uint32_t i = kUserDataHeaderBytes; i < options.userDataHeaderOffset; ++i) out.push_back(uint8_t(i * 7));
    }

    // Offsets from here on count from the header.
    const uint64_t headerAt = out.size();
    layout.headerOffset = headerAt;
    const uint32_t headerBytes = HeaderBytes(options.formatVersion);
    // Version 1 has no header field for this table, so the option is ignored there.
    const bool highWords = options.formatVersion >= 2 && options.highWordTable;
    const uint64_t hashBytes = uint64_t(hashEntries) * 16;
    const uint64_t blockBytes = uint64_t(members.size()) * 16;
    const uint64_t highWordBytes = highWords ? uint64_t(members.size()) * 2 : 0;
    const uint64_t tableBytes = hashBytes + blockBytes + highWordBytes;

    // Table sizes depend only on the counts, so the data's start is known even when the tables go
    // first: 32 header bytes, 128 hash entries and 36 blocks put it at 32 + 2048 + 576 = 2656.
    uint64_t dataAt = headerBytes + (options.tablesBeforeData ? tableBytes : 0);
    const size_t sectorSize = size_t(512) << options.sectorShift;
    std::vector<uint8_t> data;
    std::vector<uint8_t> blockTable;
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        const uint64_t blockOffset = dataAt + data.size();
        PackedMember packed = PackMember(m, uint32_t(blockOffset), sectorSize);
        AppendWord(blockTable, uint32_t(blockOffset));
        AppendWord(blockTable, uint32_t(packed.bytes.size()));
        AppendWord(blockTable, uint32_t(m.data.size()));
        AppendWord(blockTable, BlockFlags(m));
        layout.blockFlags.push_back(BlockFlags(m));
        // Layout holds offsets in the whole file, while the block table counts from the header,
        // hence the added headerAt.
        layout.memberOffsets.push_back(headerAt + blockOffset);
        layout.storedSizes.push_back(uint32_t(packed.bytes.size()));
        layout.blockIndexes.push_back(uint32_t(i));
        layout.fileKeys.push_back(packed.key);
        layout.sectorTables.push_back(std::move(packed.sectorTable));
        Append(data, packed.bytes);
    }

    std::vector<uint8_t> hashTable;
    for (const HashEntry& e : BuildHashTable(members, hashEntries, options.deletedSlots, layout)) {
        AppendWord(hashTable, e.nameA);
        AppendWord(hashTable, e.nameB);
        hashTable.push_back(uint8_t(e.locale));
        hashTable.push_back(uint8_t(e.locale >> 8));
        hashTable.push_back(uint8_t(e.platform));
        hashTable.push_back(uint8_t(e.platform >> 8));
        AppendWord(hashTable, e.blockIndex);
    }
    // Each table is encrypted as a whole, once it is complete, under a key hashed from its fixed
    // name.
    if (options.encryptTables) {
        storm::EncryptBytes(hashTable.data(), hashTable.size(), storm::HashName("(hash table)", storm::HASH_FILE_KEY));
        storm::EncryptBytes(blockTable.data(), blockTable.size(), storm::HashName("(block table)", storm::HASH_FILE_KEY));
    }
    // Our offsets all fit in 32 bits, so every high word is 0.
    const std::vector<uint8_t> highWordTable(highWordBytes, 0);

    const uint64_t tablesAt = options.tablesBeforeData ? headerBytes : dataAt + data.size();
    const uint64_t hashAt = tablesAt;
    const uint64_t blockAt = hashAt + hashBytes;
    const uint64_t highWordAt = blockAt + blockBytes;
    // Counts from the header on, so prefix and user data are not in it.
    const uint64_t archiveSize = headerBytes + data.size() + tableBytes;

    std::vector<uint8_t> header(headerBytes, 0);
    const uint8_t magic[4] = {'M', 'P', 'Q', 0x1A};
    memcpy(&header[0], magic, 4);
    PutWord(&header[0x04], headerBytes);
    PutWord(&header[0x08], uint32_t(archiveSize));
    // The stored number is one less than the format's: version 1 is written as 0.
    PutHalf(&header[0x0C], uint16_t(options.formatVersion - 1));
    PutHalf(&header[0x0E], uint16_t(options.sectorShift));
    PutWord(&header[0x10], uint32_t(hashAt));
    PutWord(&header[0x14], uint32_t(blockAt));
    PutWord(&header[0x18], hashEntries);
    PutWord(&header[0x1C], uint32_t(members.size()));
    if (options.formatVersion >= 2) {
        // A zero here tells the reader that there is no high-word table.
        const uint64_t highWordField = highWords ? highWordAt : 0;
        PutWord(&header[0x20], uint32_t(highWordField));
        PutWord(&header[0x24], uint32_t(highWordField >> 32));
        PutHalf(&header[0x28], uint16_t(hashAt >> 32));
        PutHalf(&header[0x2A], uint16_t(blockAt >> 32));
    }
    if (options.formatVersion >= 3) {
        PutWord(&header[0x2C], uint32_t(archiveSize));
        PutWord(&header[0x30], uint32_t(archiveSize >> 32));
    }

    // The pieces must follow each other just as the offsets above assume: hash table, block table,
    // high words, with the data before or after all three.
    Append(out, header);
    if (!options.tablesBeforeData) Append(out, data);
    Append(out, hashTable);
    Append(out, blockTable);
    Append(out, highWordTable);
    if (options.tablesBeforeData) Append(out, data);

    layout.hashTableOffset = headerAt + hashAt;
    layout.blockTableOffset = headerAt + blockAt;
    layout.highWordTableOffset = highWords ? headerAt + highWordAt : 0;
    layout.archiveSize = archiveSize;
    layout.tablesEncrypted = options.encryptTables;
    // Filled in only on success; when the options are refused the caller's Layout is left as it
    // was.
    if (layoutOut) *layoutOut = std::move(layout);
    return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    // The file is closed even after a short write, and what was written remains.
    const bool closed = fclose(f) == 0;
    return written && closed;
}

std::vector<uint8_t> TestBytes(size_t size, uint32_t seed, bool compressible) {
    static const char* const kWords[] = {
        "archive", "sector", "block", "hash", "table", "member", "scout", "guard", "worker", "tower",
        "tank",    "the",    "of",    "and",  "a",     "to",     "music",  "theme", "map",   "readme",
        "data",    "unit",   "sound", "wav",  "txt",   "level",  "grid",   "north", "south", "river",
    };
    const size_t wordCount = sizeof kWords / sizeof kWords[0];
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    // A xorshift generator started at 0 would yield 0 for good.
    if (state == 0) state = 1;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    if (!compressible) {
        while (out.size() < size) out.push_back(uint8_t(next() >> 24));
        return out;
    }
    unsigned column = 0;
    while (out.size() < size) {
        const char* word = kWords[next() % wordCount];
        // The size is checked at each letter, so the last word may be cut off to hit the length
        // exactly.
        for (const char* c = word; *c && out.size() < size; ++c, ++column) out.push_back(uint8_t(*c));
        // Only letters count towards the column, not the blanks. The line ends after the word that
        // takes it past 60: 58 letters and then "scout" make 63, and a line feed follows.
        if (out.size() < size) out.push_back(column > 60 ? '\n' : ' ');
        if (column > 60) column = 0;
    }
    return out;
}

}  // namespace mpqwriter
