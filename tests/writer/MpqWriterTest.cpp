// The archive writer, read back with a small parser of our own: the header,
// where the tables lie, hash entries at the slots and with the checks the
// format sheet gives, tables decrypting with the sheet's keys, sector
// tables, the sector rule, and what stands in front of the header.
#include "tools/MpqWriter.h"

#include "tests/support/TestSupport.h"
#include "tests/writer/ParsedArchive.h"

#include "storm/MpqCrypto.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using mpqwriter::BuildArchive;
using mpqwriter::Layout;
using mpqwriter::Member;
using mpqwriter::Options;
using mpqwriter::Packing;
using mpqwriter::TestBytes;
using parsed::HashEntry;
using parsed::Half;
using parsed::Parsed;
using parsed::Word;
using testsupport::MakeMember;

// Keys and checks from the format sheet, not computed here.
constexpr uint32_t kFileTxtKey = 0x552CB6DE;        // "file.txt"
// Worked from the key above: 0x552CB6DE + 0x1000 = 0x552CC6DE, and that XOR 0x2345 = 0x552CE59B.
constexpr uint32_t kFileTxtFixKey = 0x552CE59B;     // at block offset 0x1000, 0x2345 bytes

using namespace parsed::flags;

// Copies the n bytes from position at. There is no range check, so at + n must not pass the end of
// b.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, uint64_t at, size_t n) {
    return std::vector<uint8_t>(b.begin() + at, b.begin() + at + n);
}

// Two stored members make every position easy to work out: data at 32 and 3032, hash table at
// 3132, block table 64 bytes later at 3196, and the end of the file at 3228.
TEST(MpqWriterHeader, VersionOneFieldsAndTablesBehindTheData) {
    const std::vector<Member> members = {MakeMember("a.txt", TestBytes(3000, 1, true)),
                                         MakeMember("b.txt", TestBytes(100, 2, false))};
    Layout layout;
    const std::vector<uint8_t> bytes = BuildArchive(members, Options(), &layout);
    const Parsed p(bytes, 0);
    EXPECT_EQ(p.headerSize, 32u);
    EXPECT_EQ(p.version, 0u);
    // The sector size is 512 shifted left by this value, so 3 means 4096 bytes.
    EXPECT_EQ(p.sectorShift, 3u);
    EXPECT_EQ(p.hashCount, 4u);  // a power of two of at least twice the members
    EXPECT_EQ(p.blockCount, 2u);
    EXPECT_EQ(p.hashOffset, 32u + 3100u);
    EXPECT_EQ(p.blockOffset, p.hashOffset + 16 * 4);
    EXPECT_EQ(p.archiveSize, bytes.size());
    EXPECT_EQ(bytes.size(), p.blockOffset + 16u * 2);
    EXPECT_EQ(layout.hashTableOffset, p.hashOffset);
    EXPECT_EQ(layout.blockTableOffset, p.blockOffset);
    // Zero stands for "no such table", which is what a version 1 archive has.
    EXPECT_EQ(layout.highWordTableOffset, 0u);
    EXPECT_EQ(layout.archiveSize, bytes.size());
    EXPECT_EQ(layout.memberOffsets, (std::vector<uint64_t>{32, 32 + 3000}));
    EXPECT_EQ(layout.storedSizes, (std::vector<uint32_t>{3000, 100}));
    EXPECT_EQ(p.blocks[0].offset, 32u);
    EXPECT_EQ(p.blocks[1].offset, 3032u);
    EXPECT_EQ(Slice(bytes, 32, 3000), members[0].data);
}

TEST(MpqWriterHeader, LaterVersionsWithTheHighWordTable) {
    const std::vector<Member> members = {MakeMember("a", TestBytes(10, 1, false)), MakeMember("b", TestBytes(20, 2, false)),
                                         MakeMember("c", TestBytes(30, 3, false))};
    // The header's version field holds one less than the format version, so format 2 is written as
    // 1. The data begins straight after the header, which makes the first block offset equal to
    // the header size.
    const struct { int version; uint32_t headerSize; } cases[] = {{2, 44}, {3, 68}, {4, 208}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Options options;
        options.formatVersion = c.version;
        Layout layout;
        const std::vector<uint8_t> bytes = BuildArchive(members, options, &layout);
        const Parsed p(bytes, 0);
        EXPECT_EQ(p.headerSize, c.headerSize);
        EXPECT_EQ(p.version, c.version - 1);
        EXPECT_EQ(p.blocks[0].offset, c.headerSize);
        // Three members take 3 * 16 = 48 bytes of block table, and the high word table follows
        // with two bytes for each member, 6 in all.
        EXPECT_EQ(p.highWordOffset, p.blockOffset + 16u * 3);
        EXPECT_EQ(layout.highWordTableOffset, p.highWordOffset);
        // These two halves are the high 16 bits of the hash and block table offsets. They stay
        // zero because the archive is far below 4 GB, and the high words of the member offsets are
        // zero for the same reason.
        EXPECT_EQ(Half(bytes, 0x28), 0u);
        EXPECT_EQ(Half(bytes, 0x2A), 0u);
        EXPECT_EQ(bytes.size(), p.highWordOffset + 2 * 3);
        EXPECT_EQ(Slice(bytes, p.highWordOffset, 6), std::vector<uint8_t>(6, 0));
        EXPECT_EQ(p.archiveSize, bytes.size());
    }
    // Without the table, its offset in the header must be zero and the file must end right behind
    // the block table.
    Options without;
    without.formatVersion = 2;
    without.highWordTable = false;
    const std::vector<uint8_t> bytes = BuildArchive(members, without);
    const Parsed p(bytes, 0);
    EXPECT_EQ(p.highWordOffset, 0u);
    EXPECT_EQ(bytes.size(), p.blockOffset + 16u * 3);
}

TEST(MpqWriterHeader, TablesBeforeTheData) {
    Options options;
    options.tablesBeforeData = true;
    Layout layout;
    const std::vector<Member> members = {MakeMember("x", TestBytes(50, 1, false))};
    const std::vector<uint8_t> bytes = BuildArchive(members, options, &layout);
    const Parsed p(bytes, 0);
    // One member still gets four hash slots, so the hash table fills 32..95, the block table
    // 96..111, and the data starts at 112.
    EXPECT_EQ(p.hashOffset, 32u);
    EXPECT_EQ(p.blockOffset, 32u + 16 * 4);
    EXPECT_EQ(p.blocks[0].offset, 32u + 16 * 4 + 16);
    EXPECT_EQ(layout.memberOffsets[0], p.blocks[0].offset);
    EXPECT_EQ(Slice(bytes, p.blocks[0].offset, 50), members[0].data);
    EXPECT_EQ(bytes.size(), p.blocks[0].offset + 50u);
}

// The 700 prefix bytes are rounded up to the next multiple of 512, which is 1024, and the 324
// bytes between are zero.
TEST(MpqWriterHeader, PrefixIsPaddedTo512AndOffsetsCountFromTheHeader) {
    Options options;
    options.prefix.assign(700, 'J');
    Layout layout;
    const std::vector<Member> members = {MakeMember("x", TestBytes(50, 1, false))};
    const std::vector<uint8_t> bytes = BuildArchive(members, options, &layout);
    EXPECT_EQ(layout.headerOffset, 1024u);
    EXPECT_EQ(Slice(bytes, 0, 700), options.prefix);
    EXPECT_EQ(Slice(bytes, 700, 324), std::vector<uint8_t>(324, 0));
    const Parsed p(bytes, 1024);
    EXPECT_EQ(p.blocks[0].offset, 32u);
    // The layout counts from the start of the file, while offsets inside the archive count from
    // its header. The same member is therefore at 1056 here and at 32 in the block table.
    EXPECT_EQ(layout.memberOffsets[0], 1024u + 32);
    EXPECT_EQ(layout.hashTableOffset, 1024u + p.hashOffset);
    EXPECT_EQ(Slice(bytes, 1024 + 32, 50), members[0].data);
    EXPECT_EQ(p.archiveSize, bytes.size() - 1024);
}

TEST(MpqWriterHeader, UserDataBlockPointsAtTheHeader) {
    // In the last case the 10 prefix bytes are padded to 512, where the user data block starts,
    // and the header lies 0x30 further on, at 560. The block's own position is always a multiple
    // of 512 in these cases, but the header's need not be.
    const struct { size_t prefix; uint32_t headerOffset; uint64_t block; } cases[] = {
        {0, 0x110, 0}, {0, 0x200, 0}, {10, 0x30, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headerOffset);
        Options options;
        options.prefix.assign(c.prefix, 'J');
        options.userDataBlock = true;
        options.userDataHeaderOffset = c.headerOffset;
        Layout layout;
        const std::vector<uint8_t> bytes = BuildArchive({MakeMember("x", TestBytes(50, 1, false))}, options, &layout);
        EXPECT_EQ(layout.userDataOffset, c.block);
        EXPECT_EQ(0, memcmp(&bytes.at(c.block), "MPQ\x1B", 4));
        EXPECT_EQ(Word(bytes, c.block + 8), c.headerOffset);
        // The size field leaves out the 16 bytes of the block's own header, so an offset of 0x110
        // (272) gives 256.
        EXPECT_EQ(Word(bytes, c.block + 4), c.headerOffset - 16);
        EXPECT_EQ(layout.headerOffset, c.block + c.headerOffset);
        const Parsed p(bytes, c.block + c.headerOffset);
        EXPECT_EQ(p.blocks[0].offset, 32u);
    }
    // 0x110 is 272, which is no multiple of 512. A reader that looks for a header in steps of 512
    // bytes would step past this one unless it follows the user data block.
    EXPECT_EQ(Options().userDataHeaderOffset % 512, 0x110u) << "the default must need the block to be followed";
}

TEST(MpqWriterHashTable, SheetCheckValuesAtTheirHomeSlots) {
    const std::vector<Member> members = {MakeMember("(listfile)", TestBytes(10, 1, true)),
                                         MakeMember("dir\\file.txt", TestBytes(20, 2, true))};
    // The home slot is the low bits of the index hash. For 16, 64 and 4096 entries the first name
    // goes to slots 9, 25 and 2137 and the second to 5, 53 and 3765. They never collide, so both
    // must sit exactly there.
    for (uint32_t entries : {16u, 64u, 4096u}) {
        SCOPED_TRACE(entries);
        Options options;
        options.hashTableEntries = entries;
        Layout layout;
        const Parsed p(BuildArchive(members, options, &layout), 0);
        ASSERT_EQ(p.hashCount, entries);
        const HashEntry& listfile = p.hash[0x5F3DE859 & (entries - 1)];
        EXPECT_EQ(listfile.nameA, 0xFD657910u);
        EXPECT_EQ(listfile.nameB, 0x4E9B98A7u);
        EXPECT_EQ(listfile.blockIndex, 0u);
        const HashEntry& file = p.hash[0xDAC39EB5 & (entries - 1)];
        EXPECT_EQ(file.nameA, 0x6222AB90u);
        EXPECT_EQ(file.nameB, 0xD05E1B0Cu);
        EXPECT_EQ(file.blockIndex, 1u);
        EXPECT_EQ(file.locale, 0u);
        EXPECT_EQ(file.platform, 0u);
        EXPECT_EQ(layout.hashSlots, (std::vector<uint32_t>{0x5F3DE859 & (entries - 1), 0xDAC39EB5 & (entries - 1)}));
        // Slots that hold no member must carry the empty mark 0xFFFFFFFF, as that is what ends a
        // search for a name that isn't there.
        unsigned empty = 0;
        for (const HashEntry& e : p.hash)
            if (e.blockIndex == 0xFFFFFFFF) ++empty;
        EXPECT_EQ(empty, entries - 2);
    }
}

TEST(MpqWriterHashTable, PlainTablesWhenAsked) {
    Options options;
    options.encryptTables = false;
    Layout layout;
    // The false tells the parser to take the tables as they lie, without decrypting them. With
    // four slots the name's home is 0xDAC39EB5 & 3 = 1.
    const Parsed p(BuildArchive({MakeMember("dir\\file.txt", TestBytes(20, 2, true))}, options, &layout), 0, false);
    EXPECT_FALSE(layout.tablesEncrypted);
    EXPECT_EQ(p.hash[0xDAC39EB5 & 3].nameA, 0x6222AB90u);
    EXPECT_EQ(p.blocks[0].offset, 32u);
    EXPECT_EQ(p.blocks[0].size, 20u);
}

// Name, size and seed all follow from the index, so no two members are alike and a hash entry that
// points at the wrong block can be told apart.
std::vector<Member> ManyMembers(size_t count) {
    std::vector<Member> members;
    for (size_t i = 0; i < count; ++i)
        members.push_back(MakeMember("units\\unit" + std::to_string(i) + ".txt", TestBytes(8 + i, uint32_t(i), true)));
    return members;
}

TEST(MpqWriterHashTable, CrowdedTablesWithCollisionsAndDeletedSlots) {
    // The first two cases leave no empty slot at all: 8 members in 8, and 7 members plus 1 deleted
    // slot. The fifth has more deleted slots than members, so some of them serve no member. The
    // last is the smallest table there can be.
    const struct { size_t members; uint32_t entries; uint32_t deleted; } cases[] = {
        {8, 8, 0}, {7, 8, 1}, {5, 8, 3}, {16, 32, 10}, {3, 16, 8}, {1, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.members << " in " << c.entries << ", deleted " << c.deleted);
        const std::vector<Member> members = ManyMembers(c.members);
        Options options;
        options.hashTableEntries = c.entries;
        options.deletedSlots = c.deleted;
        Layout layout;
        const Parsed p(BuildArchive(members, options, &layout), 0);
        ASSERT_EQ(p.hashCount, c.entries);
        EXPECT_EQ(layout.deletedSlots.size(), c.deleted);
        unsigned deleted = 0, collided = 0;
        // Counts the deleted marks in the table itself, apart from the layout's list of them. The
        // mark 0xFFFFFFFE differs from the empty mark because a search must go on past it.
        for (const HashEntry& e : p.hash)
            if (e.blockIndex == 0xFFFFFFFE) ++deleted;
        EXPECT_EQ(deleted, c.deleted);
        for (size_t i = 0; i < members.size(); ++i) {
            const storm::NameHashes h = storm::HashForLookup(members[i].name.c_str());
            const int slot = p.Find(h.index, h.nameA, h.nameB, 0);
            // Stops before a negative slot could be used as an index below.
            ASSERT_GE(slot, 0) << members[i].name;
            EXPECT_EQ(uint32_t(slot), layout.hashSlots[i]);
            EXPECT_EQ(p.hash[slot].blockIndex, i);
            if (uint32_t(slot) != (h.index & (c.entries - 1))) ++collided;
            // Each of the first members has a deleted slot on its probe path.
            if (i < c.deleted) {
                bool crossed = false;
                // Walks from the home slot up to, but not including, the slot found, wrapping at
                // the end of the table through the mask. A member that sits at home makes no step,
                // so crossed stays false and the check below fails, which means each of these
                // members must have been pushed off its home slot.
                for (uint32_t s = h.index & (c.entries - 1); s != uint32_t(slot); s = (s + 1) & (c.entries - 1))
                    crossed |= p.hash[s].blockIndex == 0xFFFFFFFE;
                EXPECT_TRUE(crossed) << members[i].name;
            }
        }
        // One member in one slot is left out because it always sits at its home, full table or
        // not.
        if (c.deleted > 0 || (c.members == c.entries && c.members > 1)) {
            EXPECT_GT(collided, 0u);
        }
    }
}

TEST(MpqWriterHashTable, SeveralLocalesOfOneName) {
    std::vector<Member> members;
    // All three share one name and so one home slot, and differ in the table by locale alone. The
    // sizes come out as 14, 10 and 16, because 0x409 % 7 is 4 and 0x412 % 7 is 6, so a mix-up of
    // blocks shows in the size.
    for (uint16_t locale : {0x409, 0, 0x412}) {
        members.push_back(MakeMember("dir\\file.txt", TestBytes(10 + locale % 7, locale, true)));
        members.back().locale = locale;
    }
    const Parsed p(BuildArchive(members, Options()), 0);
    for (size_t i = 0; i < members.size(); ++i) {
        const int slot = p.Find(0xDAC39EB5, 0x6222AB90, 0xD05E1B0C, members[i].locale);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(p.hash[slot].blockIndex, i);
        EXPECT_EQ(p.blocks[i].size, members[i].data.size());
    }
}

TEST(MpqWriterHashTable, OptionsThatCannotBeMetGiveNothing) {
    const std::vector<Member> members = ManyMembers(4);
    // An empty result is how the writer reports failure. Each set of options breaks one rule: 2
    // slots for 4 members, 12 slots, 4 members and 5 deleted slots in 8, a sector shift of 16,
    // format version 5, and a header offset of 8 that would fall inside the 16-byte start of the
    // user data block.
    Options tooSmall;
    tooSmall.hashTableEntries = 2;
    Options notPowerOfTwo;
    notPowerOfTwo.hashTableEntries = 12;
    Options noRoomForDeleted;
    noRoomForDeleted.hashTableEntries = 8;
    noRoomForDeleted.deletedSlots = 5;
    Options shift;
    shift.sectorShift = 16;
    Options version;
    version.formatVersion = 5;
    Options userData;
    userData.userDataBlock = true;
    userData.userDataHeaderOffset = 8;
    for (const Options& o : {tooSmall, notPowerOfTwo, noRoomForDeleted, shift, version, userData})
        EXPECT_TRUE(BuildArchive(members, o).empty());
    // One member that can't be packed is enough to refuse the whole archive, though the other
    // three are fine. The compressor accepts dictionary bits of 4, 5 and 6.
    std::vector<Member> badDictionary = members;
    badDictionary[2].packing = Packing::Implode;
    badDictionary[2].dictionaryBits = 7;
    EXPECT_TRUE(BuildArchive(badDictionary, Options()).empty());
}

// Flags of the block table for each way of packing a member.
TEST(MpqWriterBlocks, FlagsForEachFeature) {
    struct Case {
        const char* what;
        Packing packing;
        bool encrypted, fixKey, singleUnit, checksums;
        uint32_t extra;
        uint32_t flags;
    };
    // The implode flag is used when the data is a bare implode stream. Any packing that names its
    // method in a lead byte, implode included, gets the compress flag instead. The expected flags
    // describe how a member is written, whatever its sectors turn out to hold.
    const Case cases[] = {
        {"stored", Packing::Stored, false, false, false, false, 0, kExists},
        {"zlib", Packing::Zlib, false, false, false, false, 0, kExists | kCompress},
        {"implode flag", Packing::Implode, false, false, false, false, 0, kExists | kImplode},
        {"implode by mask", Packing::ImplodeByMask, false, false, false, false, 0, kExists | kCompress},
        {"zlib then implode", Packing::ZlibThenImplode, false, false, false, false, 0, kExists | kCompress},
        {"bzip2", Packing::Bzip2, false, false, false, false, 0, kExists | kCompress},
        {"bzip2 single unit", Packing::Bzip2, false, false, true, false, 0, kExists | kCompress | kSingleUnit},
        {"method byte", Packing::MethodByte, false, false, false, false, 0, kExists | kCompress},
        {"encrypted", Packing::Zlib, true, false, false, false, 0, kExists | kCompress | kEncrypted},
        {"fix key", Packing::Stored, true, true, false, false, 0, kExists | kEncrypted | kFixKey},
        {"single unit", Packing::Implode, false, false, true, false, 0, kExists | kImplode | kSingleUnit},
        {"checksums", Packing::Zlib, false, false, false, true, 0, kExists | kCompress | kChecksums},
        {"patch", Packing::Stored, false, false, false, false, kPatch, kExists | kPatch},
        {"delete marker", Packing::Stored, false, false, false, false, kDeleteMarker, kExists | kDeleteMarker},
    };
    std::vector<Member> members;
    for (const Case& c : cases) {
        // 5000 bytes are more than one 4096-byte sector, so a member that isn't a single unit is
        // really cut in two.
        Member m = MakeMember(std::string("m\\") + c.what, TestBytes(5000, 3, true), c.packing);
        m.encrypted = c.encrypted;
        m.fixKey = c.fixKey;
        m.singleUnit = c.singleUnit;
        m.sectorChecksums = c.checksums;
        m.extraFlags = c.extra;
        m.methodByte = 0x01;
        members.push_back(m);
    }
    Layout layout;
    const Parsed p(BuildArchive(members, Options(), &layout), 0);
    // Stops the test on a wrong count, since the loop below indexes the block table by case
    // number.
    ASSERT_EQ(p.blocks.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(p.blocks[i].flags, cases[i].flags);
        EXPECT_EQ(layout.blockFlags[i], cases[i].flags);
        EXPECT_EQ(p.blocks[i].size, 5000u);
        EXPECT_EQ(p.blocks[i].storedSize, layout.storedSizes[i]);
        // Block offsets count from the archive header, so the header's position is added to
        // compare them with the layout's file positions.
        EXPECT_EQ(p.header + p.blocks[i].offset, layout.memberOffsets[i]);
        EXPECT_EQ(layout.blockIndexes[i], i);
    }
}

TEST(MpqWriterBlocks, ZeroLengthMembersTakeNoBytes) {
    std::vector<Member> members;
    // The three share a name, which does no harm here because the checks go by block index and
    // never look a name up. Packing and encryption must not add a sector table or a lead byte to
    // an empty member. All three therefore have offset 32, and so does the first member with data.
    for (Packing packing : {Packing::Stored, Packing::Zlib, Packing::Implode}) {
        members.push_back(MakeMember("empty", {}, packing));
        members.back().encrypted = true;
    }
    members.push_back(MakeMember("after", TestBytes(9, 1, false)));
    Layout layout;
    const std::vector<uint8_t> bytes = BuildArchive(members, Options(), &layout);
    const Parsed p(bytes, 0);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.blocks[i].storedSize, 0u);
        EXPECT_EQ(p.blocks[i].size, 0u);
        EXPECT_EQ(p.blocks[i].offset, 32u);
    }
    EXPECT_EQ(Slice(bytes, 32, 9), members[3].data);
}

// Sector pieces of a compressed member, decrypted and cut by its table.
struct Sectors {
    // Offsets from the start of the member. Piece i runs from table[i] up to table[i + 1], so n +
    // 1 offsets bound n pieces.
    std::vector<uint32_t> table;
    std::vector<std::vector<uint8_t>> pieces;
};
// The caller gives the number of table words: the sectors plus one, and one more when checksums
// are present. A key of 0 means the member isn't encrypted. Otherwise the table is decrypted with
// key - 1 and piece i with key + i, so the order of the pieces matters.
Sectors ReadSectors(const std::vector<uint8_t>& bytes, uint64_t at, uint32_t storedSize, size_t words, uint32_t key) {
    Sectors s;
    std::vector<uint8_t> table = Slice(bytes, at, 4 * words);
    if (key) storm::DecryptBytes(table.data(), table.size(), key - 1);
    for (size_t i = 0; i < words; ++i) s.table.push_back(Word(table, 4 * i));
    // The first piece starts right behind the table, so the first offset is also the table's size
    // in bytes: 6 words give 24. The last offset is the end of the stored member.
    EXPECT_EQ(s.table.front(), 4 * words);
    EXPECT_EQ(s.table.back(), storedSize);
    for (size_t i = 0; i + 1 < words; ++i) {
        EXPECT_LE(s.table[i], s.table[i + 1]);
        s.pieces.push_back(Slice(bytes, at + s.table[i], s.table[i + 1] - s.table[i]));
        if (key) storm::DecryptBytes(s.pieces.back().data(), s.pieces.back().size(), key + uint32_t(i));
    }
    return s;
}

// Unpacks a piece after stepping over its lead byte, so the piece must not be empty. The output
// has one byte to spare: a stream that gives one byte too many still decodes, and the caller's
// comparison then shows the wrong length.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& piece, size_t size) {
    std::vector<uint8_t> out(size + 1);
    uLongf n = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &n, piece.data() + 1, uLong(piece.size() - 1)), Z_OK);
    out.resize(n);
    return out;
}

// libbz2's own one-call decoder, apart from the reader's.
std::vector<uint8_t> Bunzip2(const std::vector<uint8_t>& piece, size_t size) {
    std::vector<uint8_t> out(size + 1);
    unsigned n = unsigned(out.size());
    // The cast is there because libbz2 takes its source as a plain char pointer, though it only
    // reads it. The two zeros choose the normal decoder over the one that saves memory, and no
    // messages.
    EXPECT_EQ(BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &n,
                                         reinterpret_cast<char*>(const_cast<uint8_t*>(piece.data() + 1)),
                                         unsigned(piece.size() - 1), 0, 0),
              BZ_OK);
    out.resize(n);
    return out;
}

TEST(MpqWriterSectors, TableAndTheSectorRule) {
    // Three sectors of text, one of noise, a short text tail.
    std::vector<uint8_t> data = TestBytes(3 * 4096, 5, true);
    // The noise fills sector 3 exactly, from 12288 to 16383. With the 700 bytes of tail the member
    // is 17084 bytes long, which makes five sectors.
    const std::vector<uint8_t> noise = TestBytes(4096, 6, false);
    data.insert(data.end(), noise.begin(), noise.end());
    const std::vector<uint8_t> tail = TestBytes(700, 7, true);
    data.insert(data.end(), tail.begin(), tail.end());

    struct Case {
        const char* what;
        Packing packing;
        bool encrypted, checksums, coded;
        uint8_t leadByte;  // of a packed sector
    };
    // With the implode flag there is no method byte, and the first byte is the stream's own
    // literal mode, 0 raw or 1 coded. In the other cases it is a mask: 0x02 zlib, 0x08 implode,
    // 0x10 bzip2, added up when methods are combined, so all three give 0x1A.
    const Case cases[] = {
        {"zlib", Packing::Zlib, false, false, false, 0x02},
        {"zlib encrypted", Packing::Zlib, true, false, false, 0x02},
        {"zlib with checksums", Packing::Zlib, true, true, false, 0x02},
        {"implode flag, raw literals", Packing::Implode, false, false, false, 0x00},
        {"implode flag, coded literals", Packing::Implode, true, false, true, 0x01},
        {"implode by mask", Packing::ImplodeByMask, true, false, false, 0x08},
        {"zlib then implode", Packing::ZlibThenImplode, false, false, false, 0x0A},
        {"bzip2", Packing::Bzip2, false, false, false, 0x10},
        {"bzip2 encrypted with checksums", Packing::Bzip2, true, true, false, 0x10},
        {"implode then bzip2", Packing::ImplodeThenBzip2, false, false, false, 0x18},
        {"all three", Packing::ZlibImplodeBzip2, false, false, false, 0x1A},
        {"unsupported method", Packing::MethodByte, false, false, false, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Member m = MakeMember("sound\\file.txt", data, c.packing);
        m.encrypted = c.encrypted;
        m.sectorChecksums = c.checksums;
        m.codedLiterals = c.coded;
        m.dictionaryBits = 5;
        m.methodByte = 0x01;
        m.fixKey = c.encrypted;
        Layout layout;
        // The member in front moves the tested one from 32 to 132, so the offset that goes into
        // the fix key isn't simply the header size.
        const std::vector<uint8_t> bytes = BuildArchive({MakeMember("lead", TestBytes(100, 1, true)), m}, Options(), &layout);
        // The key is made from the name after the last backslash, so "sound\file.txt" uses
        // "file.txt". The layout's file position can stand for the block offset because the header
        // is at 0.
        const uint32_t key = c.encrypted ? storm::FileKey("file.txt", true, uint32_t(layout.memberOffsets[1]), uint32_t(data.size())) : 0;
        EXPECT_EQ(layout.fileKeys[1], key);
        const size_t words = 5 + 1 + (c.checksums ? 1 : 0);
        const Sectors s = ReadSectors(bytes, layout.memberOffsets[1], layout.storedSizes[1], words, key);
        EXPECT_EQ(layout.sectorTables[1], s.table);
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            // The last sector starts at 16384 and is only 700 bytes long.
            const size_t start = i * 4096, size = std::min<size_t>(4096, data.size() - start);
            const std::vector<uint8_t> plain(data.begin() + start, data.begin() + start + size);
            if (i == 3 && c.packing == Packing::MethodByte) {
                // Noise: still marked as packed, the sector's bytes but the last two.
                ASSERT_EQ(s.pieces[i].size(), size - 1);
                EXPECT_EQ(s.pieces[i][0], c.leadByte);
                EXPECT_TRUE(std::equal(plain.begin(), plain.end() - 2, s.pieces[i].begin() + 1));
                continue;
            }
            // A piece as long as its sector is read as raw, so it has no lead byte and needs no
            // mark in the table.
            if (i == 3) {
                EXPECT_EQ(s.pieces[i], plain) << "noise stays raw";
                continue;
            }
            // The length is all that marks a sector as packed, so a packed piece must be strictly
            // shorter than its sector, lead byte included.
            ASSERT_LT(s.pieces[i].size(), size);
            EXPECT_EQ(s.pieces[i][0], c.leadByte);
            // The second byte of an implode stream gives its dictionary bits, 5 as set above. In
            // the mask case below, the method byte pushes both stream bytes back by one, with
            // literal mode 0 at position 1 and the 5 at position 2.
            if (c.packing == Packing::Implode) {
                EXPECT_EQ(s.pieces[i][1], 5u);
            }
            if (c.packing == Packing::ImplodeByMask) {
                EXPECT_EQ(s.pieces[i][1], 0u);
                EXPECT_EQ(s.pieces[i][2], 5u);
            }
            // The member with the unsupported method holds ordinary zlib data under a lead byte of
            // 0x01, so it unpacks here as well.
            if (c.packing == Packing::Zlib || c.packing == Packing::MethodByte) {
                EXPECT_EQ(Inflate(s.pieces[i], size), plain);
            }
            if (c.packing == Packing::Bzip2) {
                // An ordinary bzip2 stream follows the lead byte, and the 9 in its signature
                // stands for blocks of 900,000 bytes.
                EXPECT_EQ(std::string(s.pieces[i].begin() + 1, s.pieces[i].begin() + 5), "BZh9");
                EXPECT_EQ(Bunzip2(s.pieces[i], size), plain);
            }
        }
        // The piece behind the sectors holds four bytes for each of the five, 20 in all. Its
        // length is checked, not its values.
        if (c.checksums) {
            EXPECT_EQ(s.pieces[5].size(), 5u * 4);
        }
    }
}

TEST(MpqWriterSectors, StoredMembersAreRawSectorsEncryptedOneByOne) {
    // 0x1000 - 32 bytes in front put the second member's block at 0x1000.
    Member lead = MakeMember("lead", TestBytes(0x1000 - 32, 1, false));
    // Without the fix key the key depends on the name alone. With it, offset and size go in too,
    // which is why the member must lie at exactly 0x1000 and be 0x2345 bytes long for the constant
    // to fit.
    for (bool fixKey : {false, true}) {
        SCOPED_TRACE(fixKey);
        Member m = MakeMember("dir\\file.txt", TestBytes(0x2345, 2, false));
        m.encrypted = true;
        m.fixKey = fixKey;
        Layout layout;
        const std::vector<uint8_t> bytes = BuildArchive({lead, m}, Options(), &layout);
        ASSERT_EQ(layout.memberOffsets[1], 0x1000u);
        const uint32_t key = fixKey ? kFileTxtFixKey : kFileTxtKey;
        EXPECT_EQ(layout.fileKeys[1], key);
        EXPECT_EQ(layout.storedSizes[1], 0x2345u);
        // Sectors of a stored member have fixed positions, so no table is written and the stored
        // size equals the plain size.
        EXPECT_TRUE(layout.sectorTables[1].empty());
        std::vector<uint8_t> stored = Slice(bytes, 0x1000, 0x2345);
        EXPECT_NE(stored, m.data);
        // 0x2345 is 9029 bytes, so the sectors are 4096, 4096 and 837 bytes long and are decrypted
        // with key, key + 1 and key + 2.
        for (size_t i = 0; i * 4096 < stored.size(); ++i)
            storm::DecryptBytes(&stored[i * 4096], std::min<size_t>(4096, stored.size() - i * 4096), key + uint32_t(i));
        EXPECT_EQ(stored, m.data);
    }
}

TEST(MpqWriterSectors, SingleUnitIsOnePiece) {
    // 10000 bytes would be three sectors if the member were cut up, so a single piece proves that
    // the sector size plays no part.
    const std::vector<uint8_t> text = TestBytes(10000, 3, true);
    const std::vector<uint8_t> noise = TestBytes(10000, 4, false);
    struct Case {
        const char* what;
        Packing packing;
        bool compressible, encrypted;
    };
    const Case cases[] = {
        {"stored", Packing::Stored, true, true},
        {"zlib", Packing::Zlib, true, false},
        {"zlib encrypted", Packing::Zlib, true, true},
        {"zlib of noise stays raw", Packing::Zlib, false, true},
        {"implode", Packing::Implode, true, false},
        {"zlib then implode, many sectors long", Packing::ZlibThenImplode, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Member m = MakeMember("dir\\file.txt", c.compressible ? text : noise, c.packing);
        m.singleUnit = true;
        m.encrypted = c.encrypted;
        Layout layout;
        const std::vector<uint8_t> bytes = BuildArchive({m}, Options(), &layout);
        // The piece starts right at the member's offset with no table in front, and it is
        // decrypted with the key itself.
        std::vector<uint8_t> piece = Slice(bytes, 32, layout.storedSizes[0]);
        if (c.encrypted) storm::DecryptBytes(piece.data(), piece.size(), kFileTxtKey);
        // Noise doesn't shrink, so it is kept raw under the same rule as a sector: stored size
        // equal to plain size means not packed.
        if (c.packing == Packing::Stored || !c.compressible) {
            EXPECT_EQ(piece, m.data);
        } else {
            ASSERT_LT(piece.size(), m.data.size());
            if (c.packing == Packing::Zlib) {
                EXPECT_EQ(Inflate(piece, m.data.size()), m.data);
            }
            // No dictionary size was set on these members, so the 6 is the default. It is the
            // second byte of a bare implode stream and the third when a method byte comes first.
            if (c.packing == Packing::Implode) {
                EXPECT_EQ(piece[1], 6u);
            }
            if (c.packing == Packing::ZlibThenImplode) {
                EXPECT_EQ(piece[0], 0x0Au);
                EXPECT_EQ(piece[2], 6u);
            }
        }
    }
}

TEST(MpqWriterSectors, SectorShiftSetsTheSectorSize) {
    for (unsigned shift : {0u, 1u, 3u, 9u}) {
        SCOPED_TRACE(shift);
        Options options;
        options.sectorShift = shift;
        const size_t sector = size_t(512) << shift;
        Layout layout;
        const std::vector<uint8_t> bytes =
            BuildArchive({MakeMember("a", TestBytes(2 * sector + 1, 1, true), Packing::Zlib)}, options, &layout);
        EXPECT_EQ(Parsed(bytes, 0).sectorShift, shift);
        EXPECT_EQ(layout.sectorTables[0].size(), 4u);
    }
}

TEST(MpqWriterFiles, WritesTheBytesAndReportsFailure) {
    const testsupport::ScratchFolder folder("mpq-writer");
    const std::string path = folder.File("written.mpq");
    const std::vector<uint8_t> bytes = BuildArchive(ManyMembers(3), Options());
    ASSERT_TRUE(mpqwriter::WriteFileBytes(path, bytes));
    std::vector<uint8_t> back;
    ASSERT_TRUE(testsupport::ReadFileBytes(path, &back));
    EXPECT_EQ(back, bytes);
    // The folder in this path doesn't exist, and the writer must report that rather than create
    // it.
    EXPECT_FALSE(mpqwriter::WriteFileBytes(folder.File("no such dir/x.mpq"), bytes));
}

TEST(MpqWriterTestBytes, DeterministicAndAsCompressibleAsAsked) {
    EXPECT_EQ(TestBytes(1000, 1, true), TestBytes(1000, 1, true));
    EXPECT_EQ(TestBytes(1000, 1, false), TestBytes(1000, 1, false));
    EXPECT_NE(TestBytes(1000, 1, false), TestBytes(1000, 2, false));
    EXPECT_NE(TestBytes(1000, 1, true), TestBytes(1000, 2, true));
    EXPECT_EQ(TestBytes(0, 1, true).size(), 0u);
    EXPECT_EQ(TestBytes(12345, 1, true).size(), 12345u);
    // The other tests build on this split: text must shrink so that its sectors are packed, and
    // noise must not shrink under zlib or implode so that its sectors stay raw.
    const std::vector<uint8_t> text = TestBytes(8192, 9, true), noise = TestBytes(8192, 9, false);
    EXPECT_LT(mpqwriter::Deflate(text.data(), text.size()).size(), text.size() / 2);
    EXPECT_GE(mpqwriter::Deflate(noise.data(), noise.size()).size(), noise.size());
    EXPECT_GE(mpqwriter::Implode(noise.data(), noise.size(), false, 6).size(), noise.size());
}

}  // namespace

