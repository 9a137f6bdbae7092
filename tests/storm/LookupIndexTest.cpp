// The lookup index against the linear probe it stands in for: random full
// and crowded hash tables, and tables read in part, whose entries collide
// (one name many times, in several locales; names that share only the
// first check), with deleted entries, empty ones, and entries whose block
// cannot be used. Every name must get the very block the probe gives.
#include "tests/storm/ArchiveEdit.h"
#include "tests/storm/ReaderFixture.h"
#include "tests/support/TestSupport.h"

#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using archiveedit::Hash;
using mpqwriter::BuildArchive;
using mpqwriter::Layout;
using mpqwriter::Member;
using mpqwriter::Options;
using readertest::OpenedArchive;
using testsupport::MakeMember;

struct TableShape {
    const char* what;
    uint32_t entries;
    double empty;     // share of empty entries
    double deleted;   // share of deleted entries
    bool cutInHalf;   // the table runs past the end of the file: its second half reads as empty
    bool indexed;     // whether open builds an index for it
};

std::string PoolName(uint32_t i) { return "pool\\name" + std::to_string(i) + ".dat"; }

// What RandomTable wrote: the hash table as the reader will see it (empty
// where the file holds none) and which blocks carry the delete marker.
struct WrittenTable {
    std::vector<Hash> table;
    std::vector<bool> deletedBlock;
};

// An archive of one block per entry (a few unusable), whose hash table is
// then written afresh at random.
std::vector<uint8_t> RandomTable(const TableShape& shape, uint32_t seed, uint32_t poolSize,
                                 WrittenTable* written = nullptr) {
    std::mt19937 random(seed);
    auto chance = [&random](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    std::vector<Member> members;
    for (uint32_t i = 0; i < shape.entries; ++i) {
        members.push_back(MakeMember("block" + std::to_string(i), mpqwriter::TestBytes(1 + i % 7, i, false)));
        if (chance(0.05)) members.back().extraFlags = storm::BLOCK_DELETE_MARKER;
    }
    Options options;
    options.hashTableEntries = shape.entries;
    Layout layout;
    std::vector<uint8_t> bytes = BuildArchive(members, options, &layout);

    // Entries go in as a writer puts them: from their name's start to the
    // next free slot, now and then a few slots further on.
    const uint16_t locales[] = {0, 0, 0x409, 0x407, 0x40C};
    const uint32_t mask = shape.entries - 1;
    std::vector<Hash> table(shape.entries, Hash{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, storm::HASH_SLOT_EMPTY});
    const uint32_t filled = shape.entries - uint32_t(shape.empty * shape.entries);
    for (uint32_t n = 0; n < filled; ++n) {
        const std::string name = PoolName(random() % poolSize);
        uint32_t slot = (storm::HashName(name.c_str(), storm::HASH_TABLE_INDEX) + (chance(0.2) ? random() % 8 : 0)) & mask;
        while (table[slot].blockIndex != storm::HASH_SLOT_EMPTY) slot = (slot + 1) & mask;
        Hash& h = table[slot];
        h.nameA = storm::HashName(name.c_str(), storm::HASH_NAME_A);
        h.nameB = chance(0.1) ? uint32_t(random()) : storm::HashName(name.c_str(), storm::HASH_NAME_B);
        h.locale = locales[random() % 5];
        h.platform = 0;
        h.blockIndex = random() % shape.entries;
        if (chance(0.03)) h.blockIndex = shape.entries + random() % 100;
        if (chance(shape.deleted)) h.blockIndex = storm::HASH_SLOT_DELETED;
    }
    archiveedit::SetHashTable(bytes, layout, table);
    if (written) {
        written->table = table;
        if (shape.cutInHalf)
            for (uint32_t i = shape.entries / 2; i < shape.entries; ++i) written->table[i].blockIndex = storm::HASH_SLOT_EMPTY;
        for (const Member& m : members) written->deletedBlock.push_back(m.extraFlags == storm::BLOCK_DELETE_MARKER);
    }
    if (shape.cutInHalf) {
        // A copy of the table's first half at the file's end, where the
        // header now says the table starts.
        const std::vector<uint8_t> half(bytes.begin() + layout.hashTableOffset,
                                        bytes.begin() + layout.hashTableOffset + shape.entries * 8);
        archiveedit::SetWord(bytes, 0x10, uint32_t(bytes.size() - layout.headerOffset));
        bytes.insert(bytes.end(), half.begin(), half.end());
    }
    return bytes;
}

bool SameBlock(const storm::BlockEntry& a, const storm::BlockEntry& b) {
    return a.position == b.position && a.offset == b.offset && a.storedSize == b.storedSize && a.size == b.size &&
           a.flags == b.flags && a.usable == b.usable;
}

TEST(LookupIndex, AnswersWhatTheLinearProbeAnswers) {
    const TableShape shapes[] = {
        {"full, no entry empty", 1024, 0, 0, false, true},
        {"full, no entry empty, deleted entries", 4096, 0, 0.1, false, true},
        {"crowded: 3% empty", 4096, 0.03, 0.05, false, true},
        {"crowded, read in part", 2048, 0.02, 0.05, true, true},
        {"full but read in part", 2048, 0, 0, true, true},
        {"half empty: no index", 1024, 0.5, 0.05, false, false},
    };
    for (const TableShape& shape : shapes) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << shape.what << ", seed " << seed);
            const uint32_t poolSize = shape.entries / 4;
            OpenedArchive a(RandomTable(shape, seed, poolSize));
            ASSERT_TRUE(a.opened());
            ASSERT_EQ(a.archive().HasLookupIndex(), shape.indexed);
            size_t found = 0;
            for (uint32_t i = 0; i < poolSize + 200; ++i) {
                // The names past the pool are in no entry.
                const std::string name = PoolName(i);
                storm::BlockEntry byIndex = {}, byProbe = {};
                const bool indexed = a.archive().Find(name.c_str(), &byIndex);
                ASSERT_EQ(indexed, a.archive().FindByProbe(name.c_str(), &byProbe)) << name;
                if (indexed) EXPECT_TRUE(SameBlock(byIndex, byProbe)) << name;
                found += indexed;
            }
            // Both answers occur often enough to mean something.
            EXPECT_GT(found, poolSize / 4);
            EXPECT_LT(found, poolSize + 200);
        }
    }
}

// The probe one entry at a time, over the table as written: from the
// name's start up to an empty entry, the first usable match of the neutral
// locale, else the first usable match. -1 when there is none.
int64_t StepwiseProbe(const WrittenTable& w, const std::string& name) {
    const uint32_t entries = uint32_t(w.table.size());
    const uint32_t nameA = storm::HashName(name.c_str(), storm::HASH_NAME_A);
    const uint32_t nameB = storm::HashName(name.c_str(), storm::HASH_NAME_B);
    int64_t first = -1;
    uint32_t slot = storm::HashName(name.c_str(), storm::HASH_TABLE_INDEX) & (entries - 1);
    for (uint32_t step = 0; step < entries; ++step, slot = (slot + 1) & (entries - 1)) {
        const Hash& h = w.table[slot];
        if (h.blockIndex == storm::HASH_SLOT_EMPTY) break;
        if (h.nameA != nameA || h.nameB != nameB || h.blockIndex >= w.deletedBlock.size() ||
            w.deletedBlock[h.blockIndex])
            continue;
        if (h.locale == 0) return h.blockIndex;
        if (first < 0) first = h.blockIndex;
    }
    return first;
}

// The probe looks at several search tags at once before it steps; tables
// smaller than that, searches that run past the end of a table read in
// part or wrap round a whole one, and long runs must all answer as the
// probe one entry at a time does.
TEST(LookupIndex, ProbeAnswersWhatAStepwiseProbeAnswers) {
    const TableShape shapes[] = {
        {"4 entries, half empty", 4, 0.5, 0, false, false},
        {"8 entries, one empty", 8, 0.125, 0, false, false},
        {"16 entries, a quarter empty", 16, 0.25, 0.1, false, false},
        {"32 entries, none empty", 32, 0, 0, false, true},
        {"32 entries, one empty", 32, 1.0 / 32, 0, false, false},
        {"64 entries, half empty, read in part", 64, 0.5, 0.05, true, false},
        {"256 entries, 10% empty", 256, 0.1, 0.05, false, false},
        {"1024 entries, half empty", 1024, 0.5, 0.05, false, false},
        {"1024 entries, none empty", 1024, 0, 0.05, false, true},
    };
    for (const TableShape& shape : shapes) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(testing::Message() << shape.what << ", seed " << seed);
            const uint32_t poolSize = std::max<uint32_t>(2, shape.entries / 4);
            WrittenTable written;
            OpenedArchive a(RandomTable(shape, seed, poolSize, &written));
            ASSERT_TRUE(a.opened());
            size_t found = 0;
            for (uint32_t i = 0; i < poolSize + 200; ++i) {
                const std::string name = PoolName(i);
                storm::BlockEntry block = {};
                const int64_t expected = StepwiseProbe(written, name);
                ASSERT_EQ(a.archive().FindByProbe(name.c_str(), &block), expected >= 0) << name;
                found += expected >= 0;
            }
            EXPECT_LT(found, poolSize + 200);
        }
    }
}

// A search from near the end of a whole table wraps round to slot 0 and
// ends at the first empty entry there. The table: 1024 entries, every one
// taken but slot 3 (so crowded that it is indexed); two names whose
// searches start in its last eight slots, one held in slot 1, before the
// empty entry, and one in slot 10, behind it, where no search from its
// start arrives.
TEST(LookupIndex, ASearchThatWrapsRoundEndsAtTheFirstEmptyEntryPastTheStart) {
    const uint32_t entries = 1024;
    std::vector<std::string> late;
    for (uint32_t i = 0; late.size() < 2; ++i) {
        const std::string name = "late\\name" + std::to_string(i);
        if ((storm::HashName(name.c_str(), storm::HASH_TABLE_INDEX) & (entries - 1)) >= entries - 8) late.push_back(name);
    }
    const std::vector<Member> members = {MakeMember(late[0], {1}), MakeMember(late[1], {2, 2}),
                                         MakeMember("filler", {3, 3, 3})};
    Options options;
    options.hashTableEntries = entries;
    Layout layout;
    std::vector<uint8_t> bytes = BuildArchive(members, options, &layout);
    ASSERT_FALSE(bytes.empty());

    auto entryOf = [](const std::string& name, uint32_t blockIndex) {
        return Hash{storm::HashName(name.c_str(), storm::HASH_NAME_A), storm::HashName(name.c_str(), storm::HASH_NAME_B),
                    0, 0, blockIndex};
    };
    std::vector<Hash> table;
    for (uint32_t slot = 0; slot < entries; ++slot) table.push_back(entryOf("filler\\" + std::to_string(slot), 2));
    table[3] = Hash{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, storm::HASH_SLOT_EMPTY};
    table[1] = entryOf(late[0], 0);
    table[10] = entryOf(late[1], 1);
    archiveedit::SetHashTable(bytes, layout, table);

    OpenedArchive a(bytes);
    ASSERT_TRUE(a.opened());
    ASSERT_TRUE(a.archive().HasLookupIndex());
    storm::BlockEntry byIndex = {}, byProbe = {};
    ASSERT_TRUE(a.archive().Find(late[0].c_str(), &byIndex));
    EXPECT_EQ(byIndex.size, 1u);
    ASSERT_TRUE(a.archive().FindByProbe(late[0].c_str(), &byProbe));
    EXPECT_TRUE(SameBlock(byIndex, byProbe));
    EXPECT_FALSE(a.archive().Find(late[1].c_str(), &byIndex));
    EXPECT_FALSE(a.archive().FindByProbe(late[1].c_str(), &byProbe));
}

}  // namespace
