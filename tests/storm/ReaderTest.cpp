// The reader core against archives from our writer: each feature as one
// row of a table, read whole and in part; lookups; what opens but cannot
// be read; and file sources.
#include "tests/storm/ArchiveEdit.h"
#include "tests/storm/ReaderFixture.h"
#include "tests/support/TestSupport.h"

#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using mpqwriter::BuildArchive;
using mpqwriter::Layout;
using mpqwriter::Member;
using mpqwriter::Options;
using mpqwriter::Packing;
using mpqwriter::TestBytes;
using readertest::OpenedArchive;
using storm::ReadResult;
using testsupport::MakeMember;

// The directory part matters for the encrypted rows: the key comes from "case.bin" alone, while
// the lookup hashes the whole name.
const char kName[] = "dir\\case.bin";

// `a` is a copy of its own, so it can be extended and returned without touching the caller's
// vector.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FeatureCase {
    const char* what;
    // Runs on a plain member and default options just before the archive is built, and changes
    // only what its row is about.
    std::function<void(Member&, Options&)> shape;
    std::vector<uint8_t> data;
};

// Text packs well and Noise does not. Rows use Noise where a sector must stay raw because packing
// it would not make it smaller.
std::vector<uint8_t> Text(size_t size, uint32_t seed = 7) { return TestBytes(size, seed, true); }
std::vector<uint8_t> Noise(size_t size, uint32_t seed = 9) { return TestBytes(size, seed, false); }

// Three sectors of 4096 and an odd tail, so encryption meets a cut word.
const size_t kOddSize = 3 * 4096 + 1001;

std::vector<FeatureCase> FeatureCases() {
    // For rows that change nothing but the packing. The inner lambda copies `p`, which is gone
    // once `packing` returns.
    auto packing = [](Packing p) { return [p](Member& m, Options&) { m.packing = p; }; };
    // The rows that mix raw and packed sectors join pieces of 4096, 4096, 4096 and 1001 bytes, so
    // each piece fills exactly one sector and the two kinds alternate. The sizes aim at edges: 2 *
    // 4096 has no short last sector, three bytes are fewer than one cipher word and so stay plain,
    // and 3 << 20 is 3145728 bytes, more than one fetch. The shift sets the sector size as 512 <<
    // shift: 0 gives 512 and 15 gives 16 MiB, so there the whole member lies in one sector.
    return {
        {"stored, sectored", packing(Packing::Stored), Text(kOddSize)},
        {"stored, single unit", [](Member& m, Options&) { m.singleUnit = true; }, Text(kOddSize)},
        {"zlib", packing(Packing::Zlib), Text(kOddSize)},
        {"zlib, single unit", [](Member& m, Options&) { m.packing = Packing::Zlib; m.singleUnit = true; }, Text(kOddSize)},
        {"zlib over noise: raw sectors in a compressed member", packing(Packing::Zlib), Noise(kOddSize)},
        {"zlib, sectors raw and packed in turn", packing(Packing::Zlib),
         Concat(Concat(Noise(4096), Text(4096)), Concat(Noise(4096), Text(1001)))},
        {"implode flag, raw literals, 1 KiB dictionary",
         [](Member& m, Options&) { m.packing = Packing::Implode; m.dictionaryBits = 4; }, Text(kOddSize)},
        {"implode flag, coded literals, 4 KiB dictionary",
         [](Member& m, Options&) { m.packing = Packing::Implode; m.codedLiterals = true; }, Text(kOddSize)},
        {"implode flag, single unit, 2 KiB dictionary",
         [](Member& m, Options&) { m.packing = Packing::Implode; m.dictionaryBits = 5; m.singleUnit = true; },
         Text(kOddSize)},
        {"implode by the method byte", packing(Packing::ImplodeByMask), Text(kOddSize)},
        {"implode by the method byte, coded literals",
         [](Member& m, Options&) { m.packing = Packing::ImplodeByMask; m.codedLiterals = true; }, Text(kOddSize)},
        {"zlib then implode (method byte 0x0A)", packing(Packing::ZlibThenImplode), Text(kOddSize)},
        {"zlib then implode, single unit",
         [](Member& m, Options&) { m.packing = Packing::ZlibThenImplode; m.singleUnit = true; }, Text(kOddSize)},
        {"bzip2", packing(Packing::Bzip2), Text(kOddSize)},
        {"bzip2 over noise: raw sectors in a compressed member", packing(Packing::Bzip2), Noise(kOddSize)},
        {"bzip2, sectors raw and packed in turn", packing(Packing::Bzip2),
         Concat(Concat(Text(4096), Noise(4096)), Concat(Text(4096), Noise(1001)))},
        {"bzip2, single unit", [](Member& m, Options&) { m.packing = Packing::Bzip2; m.singleUnit = true; },
         Text(kOddSize)},
        {"3 MiB of bzip2 in one unit: several fetches",
         [](Member& m, Options&) { m.packing = Packing::Bzip2; m.singleUnit = true; }, Text(3 << 20)},
        {"encrypted, bzip2, fix key, version 2",
         [](Member& m, Options& o) {
             m.packing = Packing::Bzip2;
             // The fix key mixes the block's offset and size into the key, so these rows fail if
             // the reader takes either from the wrong place.
             m.encrypted = m.fixKey = true;
             o.formatVersion = 2;
         },
         Text(kOddSize)},
        {"encrypted, bzip2, single unit, fix key",
         [](Member& m, Options&) { m.packing = Packing::Bzip2; m.encrypted = m.fixKey = m.singleUnit = true; },
         Text(kOddSize)},
        {"encrypted, bzip2 over noise, single unit: stored raw",
         [](Member& m, Options&) { m.packing = Packing::Bzip2; m.encrypted = m.singleUnit = true; }, Noise(kOddSize)},
        {"bzip2, checksums", [](Member& m, Options&) { m.packing = Packing::Bzip2; m.sectorChecksums = true; },
         Text(kOddSize)},
        {"implode then bzip2 (method byte 0x18)", packing(Packing::ImplodeThenBzip2), Text(kOddSize)},
        {"implode then bzip2, single unit, coded literals",
         [](Member& m, Options&) {
             m.packing = Packing::ImplodeThenBzip2;
             // The literal coding belongs to the implode step, which is undone last here, after
             // bzip2.
             m.codedLiterals = m.singleUnit = true;
         },
         Text(kOddSize)},
        {"zlib, implode and bzip2 (method byte 0x1A)", packing(Packing::ZlibImplodeBzip2), Text(kOddSize)},
        {"3 MiB implode then bzip2 in one unit: bzip2 a piece at a time",
         [](Member& m, Options&) { m.packing = Packing::ImplodeThenBzip2; m.singleUnit = true; }, Text(3 << 20)},
        {"zlib, implode and bzip2, single unit",
         [](Member& m, Options&) { m.packing = Packing::ZlibImplodeBzip2; m.singleUnit = true; }, Text(kOddSize)},
        {"3 MiB of zlib in one unit: inflated as it is fetched",
         [](Member& m, Options&) { m.packing = Packing::Zlib; m.singleUnit = true; }, Text(3 << 20)},
        {"encrypted, stored", [](Member& m, Options&) { m.encrypted = true; }, Text(kOddSize)},
        {"encrypted, stored, fix key", [](Member& m, Options&) { m.encrypted = m.fixKey = true; }, Noise(kOddSize)},
        {"encrypted, zlib", [](Member& m, Options&) { m.packing = Packing::Zlib; m.encrypted = true; }, Text(kOddSize)},
        {"encrypted, zlib, fix key, checksums",
         [](Member& m, Options&) {
             m.packing = Packing::Zlib;
             // Combines three things that each bear on the sector table or on the keys of the
             // sectors, where one could upset another.
             m.encrypted = m.fixKey = m.sectorChecksums = true;
         },
         Text(kOddSize)},
        {"encrypted, zlib, single unit",
         [](Member& m, Options&) { m.packing = Packing::Zlib; m.encrypted = m.singleUnit = true; }, Text(kOddSize)},
        {"encrypted, stored, single unit, fix key",
         [](Member& m, Options&) { m.encrypted = m.fixKey = m.singleUnit = true; }, Noise(kOddSize)},
        {"encrypted, implode flag, coded literals",
         [](Member& m, Options&) { m.packing = Packing::Implode; m.codedLiterals = m.encrypted = true; }, Text(kOddSize)},
        {"encrypted, zlib over noise", [](Member& m, Options&) { m.packing = Packing::Zlib; m.encrypted = true; },
         Noise(kOddSize)},
        {"checksums, zlib", [](Member& m, Options&) { m.packing = Packing::Zlib; m.sectorChecksums = true; },
         Text(kOddSize)},
        {"checksums, implode flag", [](Member& m, Options&) { m.packing = Packing::Implode; m.sectorChecksums = true; },
         Text(kOddSize)},
        {"sectors of 512", [](Member& m, Options& o) { m.packing = Packing::Zlib; o.sectorShift = 0; }, Text(kOddSize)},
        {"sectors of 16 MiB", [](Member& m, Options& o) { m.packing = Packing::Zlib; o.sectorShift = 15; },
         Text(kOddSize)},
        {"exactly two sectors, encrypted zlib",
         [](Member& m, Options&) { m.packing = Packing::Zlib; m.encrypted = true; }, Text(2 * 4096)},
        {"one byte, zlib", packing(Packing::Zlib), Text(1)},
        {"three bytes, encrypted", [](Member& m, Options&) { m.encrypted = true; }, Text(3)},
        {"version 2 header with its high-word table", [](Member& m, Options& o) { m.packing = Packing::Zlib; o.formatVersion = 2; },
         Text(kOddSize)},
        {"version 2 header without a high-word table",
         [](Member&, Options& o) { o.formatVersion = 2; o.highWordTable = false; }, Text(kOddSize)},
        {"version 3 header", [](Member& m, Options& o) { m.packing = Packing::Zlib; o.formatVersion = 3; }, Text(kOddSize)},
        {"version 4 header", [](Member& m, Options& o) { m.encrypted = true; o.formatVersion = 4; }, Text(kOddSize)},
        {"behind a program", [](Member& m, Options& o) { m.packing = Packing::Zlib; o.prefix = Noise(70000); },
         Text(kOddSize)},
        {"behind a user-data block", [](Member& m, Options& o) { m.packing = Packing::Zlib; o.userDataBlock = true; },
         Text(kOddSize)},
        {"behind a program and a user-data block, version 2, fix key",
         [](Member& m, Options& o) {
             m.packing = Packing::Zlib;
             m.encrypted = m.fixKey = true;
             // 1000 is not a multiple of 512, the step at which a header may begin. With bytes in
             // front, a block's position in the file differs from its offset in the archive, and
             // the fix key is made from the offset.
             o.prefix = Noise(1000);
             o.userDataBlock = true;
             o.formatVersion = 2;
         },
         Text(kOddSize)},
        {"3 MiB of zlib: several fetches", packing(Packing::Zlib), Text(3 << 20)},
        {"3 MiB encrypted, implode flag, over noise",
         [](Member& m, Options&) { m.packing = Packing::Implode; m.encrypted = true; }, Noise(3 << 20)},
        // Single units of more than one fetch: their stored bytes come in pieces.
        {"3 MiB single unit, implode flag, encrypted",
         [](Member& m, Options&) { m.packing = Packing::Implode; m.singleUnit = m.encrypted = true; }, Text(3 << 20)},
        {"3 MiB single unit, implode by the method byte, coded literals",
         [](Member& m, Options&) { m.packing = Packing::ImplodeByMask; m.singleUnit = m.codedLiterals = true; },
         Text(3 << 20)},
        {"3 MiB single unit, zlib then implode, encrypted",
         [](Member& m, Options&) { m.packing = Packing::ZlibThenImplode; m.singleUnit = m.encrypted = true; },
         Text(3 << 20)},
        {"3 MiB single unit, zlib, encrypted",
         [](Member& m, Options&) { m.packing = Packing::Zlib; m.singleUnit = m.encrypted = true; }, Text(3 << 20)},
        {"tables before the data", [](Member& m, Options& o) { m.packing = Packing::Implode; o.tablesBeforeData = true; },
         Text(kOddSize)},
    };
}

// Each row gets an archive of its own, which is looked up, read whole twice, read in part, and
// then read for its neighbour. The guard bytes of the fixture are checked in each of these reads.
TEST(ReaderFeatures, EachFeatureReadsWholeAndInPart) {
    for (const FeatureCase& c : FeatureCases()) {
        SCOPED_TRACE(c.what);
        Member member = MakeMember(kName, c.data);
        Options options;
        c.shape(member, options);
        // Placed first, so the member under test is not the first block and its data does not
        // start right where the archive's data does. It is not touched by `shape`, but the row's
        // options, such as the sector size and header version, apply to it as well.
        const Member neighbour = MakeMember("other.txt", Text(500, 3), Packing::Zlib);
        const std::vector<uint8_t> bytes = BuildArchive({neighbour, member}, options);
        ASSERT_FALSE(bytes.empty());

        OpenedArchive a(bytes);
        ASSERT_TRUE(a.opened());
        storm::BlockEntry block;
        ASSERT_TRUE(a.Find(kName, &block));
        // The size in the block entry is the unpacked one, whatever the packing.
        EXPECT_EQ(block.size, c.data.size());

        std::vector<uint8_t> out;
        ASSERT_EQ(a.Read(kName, &out), ReadResult::Ok);
        EXPECT_TRUE(out == c.data);
        // A second read gives the same bytes.
        ASSERT_EQ(a.Read(kName, &out), ReadResult::Ok);
        EXPECT_TRUE(out == c.data);

        // The default shift of 3 gives 4096.
        const size_t sector = size_t(512) << options.sectorShift;
        // The counts end just before, at and just behind the end of the first sector, and one byte
        // short of the whole. For single units the same counts are simply places in the middle of
        // the data. No row has empty data, so size() - 1 does not wrap.
        for (size_t count : {size_t(0), size_t(1), size_t(5), sector - 1, sector, sector + 7, c.data.size() - 1}) {
            // Short members leave few counts: the one-byte row is read only with count 0, and with
            // 16 MiB sectors the three counts around a sector's end fall away.
            if (count >= c.data.size()) continue;
            SCOPED_TRACE(testing::Message() << "count " << count);
            // The count is signed in the fixture, where a negative one means the whole member.
            ASSERT_EQ(a.Read(kName, &out, int64_t(count)), ReadResult::Ok);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), c.data.begin()) && out.size() == count);
        }

        // The options and the partial reads before this must leave other members readable.
        ASSERT_EQ(a.Read("other.txt", &out), ReadResult::Ok);
        EXPECT_TRUE(out == neighbour.data);
    }
}

// A member of no bytes has nothing to unpack or decrypt, so the flags must not make the reader
// look for a sector table or a method byte.
TEST(ReaderFeatures, ZeroLengthMembersReadEmptyWhateverTheirFlags) {
    std::vector<Member> members;
    const char* names[] = {"empty.stored", "empty.zlib", "empty.implode", "empty.encrypted", "empty.single"};
    for (const char* name : names) members.push_back(MakeMember(name, {}));
    members[1].packing = Packing::Zlib;
    members[2].packing = Packing::Implode;
    // Even the key must do no harm here: there is no word to decrypt.
    members[3].encrypted = members[3].fixKey = true;
    members[4].singleUnit = true;
    OpenedArchive a(BuildArchive(members, Options()));
    ASSERT_TRUE(a.opened());
    for (const char* name : names) {
        SCOPED_TRACE(name);
        storm::BlockEntry block;
        ASSERT_TRUE(a.Find(name, &block));
        EXPECT_EQ(block.size, 0u);
        // Starts with bytes in it, so that an empty result is not just the state it began in.
        std::vector<uint8_t> out{1, 2, 3};
        // The buffer then consists of guard bytes only, and a single byte written anywhere is
        // reported.
        EXPECT_EQ(a.Read(name, &out), ReadResult::Ok);
        EXPECT_TRUE(out.empty());
    }
}

// 216 members go into 256 entries. Without deleted slots 40 stay empty; with 40 deleted slots 216
// + 40 = 256, and no empty entry is left to end a search.
TEST(ReaderFeatures, ManyMembersInCrowdedTables) {
    // A full hash table (no empty slot at all) and deleted slots in the
    // probe paths: every member is found, and a missing name still ends.
    for (uint32_t deleted : {0u, 40u}) {
        SCOPED_TRACE(testing::Message() << deleted << " deleted slots");
        std::vector<Member> members;
        // Lengths run from 50 to 265 and each member has its own seed, so finding the wrong entry
        // shows in the bytes.
        for (int i = 0; i < 216; ++i)
            members.push_back(MakeMember("units\\unit" + std::to_string(i) + ".dat", Text(50 + i, uint32_t(i)),
                                         i % 2 ? Packing::Zlib : Packing::Stored));
        Options options;
        options.hashTableEntries = 256;
        options.deletedSlots = deleted;
        OpenedArchive a(BuildArchive(members, options));
        ASSERT_TRUE(a.opened());
        for (const Member& m : members) {
            std::vector<uint8_t> out;
            ASSERT_EQ(a.Read(m.name, &out), ReadResult::Ok) << m.name;
            EXPECT_TRUE(out == m.data) << m.name;
        }
        // In the round with 40 deleted slots no empty entry stops this search, so it has to end by
        // itself once the entries are used up.
        EXPECT_FALSE(a.Find("units\\unit999.dat"));
    }
}

// Names are folded before hashing, so the four spellings give the same hashes and reach the same
// entry.
TEST(ReaderLookup, IgnoresCaseAndTakesSlashForBackslash) {
    const Member m = MakeMember("Maps\\Campaign\\intro.txt", Text(300));
    OpenedArchive a(BuildArchive({m}, Options()));
    ASSERT_TRUE(a.opened());
    for (const char* name : {"Maps\\Campaign\\intro.txt", "MAPS\\CAMPAIGN\\INTRO.TXT", "maps/campaign/intro.txt",
                             "mApS/Campaign\\INTRO.txt"}) {
        std::vector<uint8_t> out;
        EXPECT_EQ(a.Read(name, &out), ReadResult::Ok) << name;
        EXPECT_TRUE(out == m.data) << name;
    }
    // Near misses: without the folder, one letter short, with a space at the end, and empty. None
    // may match, since the whole name is hashed and nothing is trimmed.
    for (const char* name : {"intro.txt", "Maps\\Campaign\\intro.tx", "Maps\\Campaign\\intro.txt ", ""})
        EXPECT_FALSE(a.Find(name)) << name;
}

// The key is made from the name the caller passes, not from one kept in the archive. With slashes
// it must still be cut to the last part and folded, or the lookup would succeed and the data
// decrypt to rubbish.
TEST(ReaderLookup, EncryptedMemberOpenedWithSlashesDecrypts) {
    Member m = MakeMember("sound\\theme.wav", Text(9000), Packing::Zlib);
    m.encrypted = true;
    OpenedArchive a(BuildArchive({m}, Options()));
    std::vector<uint8_t> out;
    ASSERT_EQ(a.Read("SOUND/THEME.WAV", &out), ReadResult::Ok);
    EXPECT_TRUE(out == m.data);
}

struct LocaleCase {
    const char* what;
    std::vector<uint16_t> locales;  // of the same name, in hash order
    size_t expected;                // the one found
};

// Members of one name start their search at the same slot and so are met in the order they were
// added. This makes the index into `locales` also the order in which the search meets them.
TEST(ReaderLookup, PrefersTheNeutralLocaleElseTheFirstMatch) {
    // In the second row the neutral entry comes last, so the search may not stop at its first
    // match; in the fourth there is none, and the first match has to be remembered until the
    // search ends.
    const LocaleCase cases[] = {
        {"neutral first", {0, 0x409, 0x407}, 0},
        {"neutral last", {0x409, 0x407, 0}, 2},
        {"neutral between", {0x40C, 0, 0x409}, 1},
        {"no neutral: the first met", {0x409, 0x407}, 0},
        {"one locale only", {0x411}, 0},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Member> members;
        for (size_t i = 0; i < c.locales.size(); ++i) {
            // The length and the seed both depend on `i`, so the bytes show which of the entries
            // was found.
            members.push_back(MakeMember("war\\speech.txt", Text(100 + i, uint32_t(i))));
            members.back().locale = c.locales[i];
        }
        OpenedArchive a(BuildArchive(members, Options()));
        std::vector<uint8_t> out;
        ASSERT_EQ(a.Read("war\\speech.txt", &out), ReadResult::Ok);
        EXPECT_TRUE(out == members[c.expected].data);
    }
}

TEST(ReaderLookup, UnusableMatchesArePassedOverAndTheSearchGoesOn) {
    // Two entries of one name: the first met is spoiled in turn by each
    // rule; the second, of another locale, must then be found.
    struct Spoil {
        const char* what;
        // Changes the finished archive in place, with the layout telling where its tables lie.
        std::function<void(std::vector<uint8_t>&, const Layout&)> apply;
    };
    const Spoil spoils[] = {
        {"block index out of range",
         [](std::vector<uint8_t>& b, const Layout& l) {
             // The slot recorded for the first member, the one the search meets first.
             archiveedit::Hash h = archiveedit::GetHash(b, l, l.hashSlots[0]);
             // There are two blocks, 0 and 1, so 7 points at none.
             h.blockIndex = 7;
             archiveedit::SetHash(b, l, l.hashSlots[0], h);
         }},
        {"block without the exists flag",
         [](std::vector<uint8_t>& b, const Layout& l) {
             // 2 is the number of blocks in the table and 0 the first member's block.
             archiveedit::Block k = archiveedit::GetBlock(b, l, 2, 0);
             // Only this bit is cleared; offset and sizes stay valid, so the flag alone must rule
             // the block out.
             k.flags &= ~storm::BLOCK_EXISTS;
             archiveedit::SetBlock(b, l, 2, 0, k);
         }},
        {"block with the delete marker",
         [](std::vector<uint8_t>& b, const Layout& l) {
             archiveedit::Block k = archiveedit::GetBlock(b, l, 2, 0);
             // The exists flag stays set beside the marker, so checking that flag alone would not
             // be enough.
             k.flags |= storm::BLOCK_DELETE_MARKER;
             archiveedit::SetBlock(b, l, 2, 0, k);
         }},
        {"block lying past the end of the file",
         [](std::vector<uint8_t>& b, const Layout& l) {
             archiveedit::Block k = archiveedit::GetBlock(b, l, 2, 0);
             // The first offset behind the last byte: the block's 100 bytes would all lie outside.
             k.offset = uint32_t(b.size());
             archiveedit::SetBlock(b, l, 2, 0, k);
         }},
        {"block running past the end of the file",
         [](std::vector<uint8_t>& b, const Layout& l) {
             archiveedit::Block k = archiveedit::GetBlock(b, l, 2, 0);
             // The start stays valid, but a block as long as the whole file that begins behind the
             // header must run over its end.
             k.storedSize = uint32_t(b.size());
             archiveedit::SetBlock(b, l, 2, 0, k);
         }},
        {"entry marked deleted",
         [](std::vector<uint8_t>& b, const Layout& l) {
             archiveedit::Hash h = archiveedit::GetHash(b, l, l.hashSlots[0]);
             // A deleted entry is stepped over, unlike an empty one, which would end the search
             // before the second member.
             h.blockIndex = storm::HASH_SLOT_DELETED;
             archiveedit::SetHash(b, l, l.hashSlots[0], h);
         }},
    };
    for (const Spoil& s : spoils) {
        SCOPED_TRACE(s.what);
        // Left alone, the first would win, as it is met first and its locale is not changed from
        // the default. With 100 and 200 bytes the two cannot be confused.
        std::vector<Member> members = {MakeMember("x\\name.txt", Text(100, 1)), MakeMember("x\\name.txt", Text(200, 2))};
        members[1].locale = 0x409;
        Layout layout;
        std::vector<uint8_t> bytes = BuildArchive(members, Options(), &layout);
        s.apply(bytes, layout);
        OpenedArchive a(bytes);
        std::vector<uint8_t> out;
        ASSERT_EQ(a.Read("x\\name.txt", &out), ReadResult::Ok);
        // Falling back to the second entry is a success, not just the absence of a crash: its own
        // bytes must come out.
        EXPECT_TRUE(out == members[1].data);
    }
}

TEST(ReaderLookup, DeleteMarkedMemberIsNotFound) {
    Member gone = MakeMember("gone.txt", Text(100));
    // The block is otherwise ordinary, with data in the file, so only the marker can hide it.
    gone.extraFlags = storm::BLOCK_DELETE_MARKER;
    OpenedArchive a(BuildArchive({gone, MakeMember("kept.txt", Text(50))}, Options()));
    ASSERT_TRUE(a.opened());
    EXPECT_FALSE(a.Find("gone.txt"));
    // Shows that the marker hides one member and not its neighbours.
    EXPECT_TRUE(a.Find("kept.txt"));
}

TEST(ReaderUnsupported, OpensButReadsFail) {
    struct Case {
        const char* what;
        uint8_t method;
    };
    // Method bytes are sums of single bits: 0x11 is bzip2 (0x10) with Huffman (0x01), and 0x2A is
    // sparse (0x20), implode (0x08) and zlib (0x02). One step that cannot be undone is enough to
    // refuse the whole. 0x12 is the exception: it is a value of its own for LZMA, and must not be
    // taken for bzip2 with zlib.
    const Case methods[] = {
        {"Huffman", 0x01}, {"bzip2 over Huffman", 0x11}, {"LZMA", 0x12}, {"ADPCM mono", 0x40}, {"ADPCM stereo", 0x80},
        {"sparse", 0x20},  {"Huffman over zlib", 0x03}, {"ADPCM over implode", 0x48}, {"zlib, implode, sparse", 0x2A},
    };
    for (const Case& c : methods) {
        SCOPED_TRACE(c.what);
        // Sectors and single units find their method byte in different places, so both are tried.
        for (bool singleUnit : {false, true}) {
            Member m = MakeMember("sound.wav", Text(kOddSize), Packing::MethodByte);
            m.methodByte = c.method;
            m.singleUnit = singleUnit;
            OpenedArchive a(BuildArchive({m}, Options()));
            storm::BlockEntry block;
            // The lookup does not depend on the method: the member is found with its right size,
            // and only reading it is refused.
            ASSERT_TRUE(a.Find("sound.wav", &block));
            EXPECT_EQ(block.size, kOddSize);
            std::vector<uint8_t> out;
            EXPECT_EQ(a.Read("sound.wav", &out), ReadResult::Unsupported);
            // A short read gets the same answer, so a caller is not handed a few bytes of a member
            // it cannot read.
            EXPECT_EQ(a.Read("sound.wav", &out, 10), ReadResult::Unsupported);
        }
    }
}

// A patch member holds changes to another file and not its own content, so giving out its bytes as
// they are would be wrong. The refusal must be Unsupported, which keeps it apart from damage.
TEST(ReaderUnsupported, PatchMembersOpenButReadsFail) {
    Member m = MakeMember("patch.bin", Text(5000));
    m.extraFlags = storm::BLOCK_PATCH;
    OpenedArchive a(BuildArchive({m}, Options()));
    storm::BlockEntry block;
    ASSERT_TRUE(a.Find("patch.bin", &block));
    std::vector<uint8_t> out;
    EXPECT_EQ(a.Read("patch.bin", &out), ReadResult::Unsupported);
}

TEST(ReaderSource, FileSourceReadsAnArchiveFromDisk) {
    Member m = MakeMember("data\\file.txt", Text(20000), Packing::Zlib);
    m.encrypted = true;
    Options options;
    // Puts the archive behind other bytes, so offsets in the archive and positions in the file
    // differ for this source as well.
    options.prefix = Noise(600);
    const std::vector<uint8_t> bytes = BuildArchive({m}, options);
    testsupport::ScratchFolder folder("storm-reader");
    const std::string path = folder.File("archive.mpq");
    ASSERT_TRUE(mpqwriter::WriteFileBytes(path, bytes));

    // Declared before the archive, which is given its address, so it is destroyed after it.
    storm::FileSource source;
    ASSERT_TRUE(source.Open(path.c_str()));
    EXPECT_EQ(source.Size(), bytes.size());
    storm::Archive archive;
    ASSERT_TRUE(archive.Open(&source));
    storm::BlockEntry block;
    ASSERT_TRUE(archive.Find("data\\file.txt", &block));
    std::vector<uint8_t> out(block.size);
    EXPECT_EQ(storm::ReadMember(source, block, archive.SectorShift(), "data\\file.txt", out.data(), block.size),
              ReadResult::Ok);
    EXPECT_TRUE(out == m.data);
    uint8_t past[4];
    // Two of the four bytes exist. A range is read whole or refused, never cut short.
    EXPECT_FALSE(source.ReadAt(bytes.size() - 2, past, 4));

    storm::FileSource missing;
    EXPECT_FALSE(missing.Open("/nonexistent/dir/archive.mpq"));
}

// A file that shrinks after Open: a range that reaches past its new end
// fails, one before it still reads, with the bytes it holds.
TEST(ReaderSource, FileSourceRefusesRangesAFileNoLongerHolds) {
    testsupport::ScratchFolder folder("storm-shrunk");
    const std::string path = folder.File("shrinks.bin");
    std::vector<uint8_t> bytes(10000);
    // The pattern repeats every 256 bytes. Offset 4000 is 160 past a multiple of 256, so reading
    // from the start of the file by mistake would give different bytes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    ASSERT_TRUE(mpqwriter::WriteFileBytes(path, bytes));
    storm::FileSource source;
    ASSERT_TRUE(source.Open(path.c_str()));
    ASSERT_TRUE(mpqwriter::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6000)));
    // The size stays the one found at Open, so it cannot be relied on to tell what the file holds
    // now.
    EXPECT_EQ(source.Size(), bytes.size());
    uint8_t out[2000];
    // Bytes 5000 to 6999 lie within the 10000 known from Open but cross the new end at 6000, so
    // only the read itself can discover the shortage.
    EXPECT_FALSE(source.ReadAt(5000, out, sizeof out));
    // Bytes 4000 to 5999 end exactly at the new end and must still be read.
    ASSERT_TRUE(source.ReadAt(4000, out, sizeof out));
    EXPECT_TRUE(std::equal(out, out + sizeof out, bytes.begin() + 4000));
}

TEST(ReaderSource, MemorySourceRefusesRangesPastItsEnd) {
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    storm::MemorySource source(bytes, sizeof bytes);
    uint8_t out[8];
    // 4 + 4 = 8 touches the end without passing it.
    EXPECT_TRUE(source.ReadAt(4, out, 4));
    EXPECT_EQ(out[0], 5);
    // An empty range may stand at the end but not behind it: offset 9 is refused below even though
    // no byte is wanted.
    EXPECT_TRUE(source.ReadAt(8, out, 0));
    EXPECT_FALSE(source.ReadAt(5, out, 4));
    EXPECT_FALSE(source.ReadAt(9, out, 0));
    // The offset is 2^64 - 3, and adding 4 wraps to 1, which would look like a range inside the
    // eight bytes. The check must hold without relying on that sum.
    EXPECT_FALSE(source.ReadAt(~uint64_t(0) - 2, out, 4));
}

}  // namespace
