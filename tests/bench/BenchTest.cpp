// The benchmarks' own code: how a comparison is summed up and run round by
// round, which cases a program runs, and that each floor does the work it
// stands for (the same bytes out, a slot read for every line of a walk).
// Nothing here is timed.
#include "archive/ListLines.h"
#include "bench/BenchFloors.h"
#include "bench/BenchTiming.h"
#include "storm/ByteSource.h"
#include "storm/MemberReader.h"
#include "storm/MpqArchive.h"
#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"
#include "tests/support/TestSupport.h"
#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mpqwriter::Member;
using mpqwriter::Packing;

TEST(BenchSummary, TheRatioIsTheMedianOfTheRoundsRatios) {
    // Rounds of 4 runs a side. Ours over the floor per round: 2, 2, 3, 1.5,
    // 0.5; the median ratio is 2, not the quotient of the median times (1.5).
    const double ours[] = {8, 4, 24, 6, 2};
    const double floor[] = {4, 2, 8, 4, 4};
    const bench::Comparison c = bench::Summarize(ours, floor, 5, 4);
    EXPECT_DOUBLE_EQ(c.ratio, 2);
    EXPECT_DOUBLE_EQ(c.lowest, 0.5);
    EXPECT_DOUBLE_EQ(c.highest, 3);
    EXPECT_DOUBLE_EQ(c.oursSeconds, 6.0 / 4);
    EXPECT_DOUBLE_EQ(c.floorSeconds, 4.0 / 4);
    EXPECT_EQ(c.rounds, 5);
    EXPECT_EQ(c.runs, 4);

    // An even count of rounds takes the mean of the middle two.
    const double ours2[] = {3, 1, 2, 4};
    const double floor2[] = {1, 1, 1, 1};
    EXPECT_DOUBLE_EQ(bench::Summarize(ours2, floor2, 4, 1).ratio, 2.5);
}

// A side of a comparison that writes what it does into a shared log.
bench::Timed LoggedSide(char side, std::string* log) {
    bench::Timed timed;
    timed.prepare = [side, log] { *log += char(side - 'a' + 'A'); };
    timed.run = [side, log] { *log += side; };
    timed.finish = [log] { *log += '.'; };
    return timed;
}

TEST(BenchRounds, OursAndTheFloorAlternateRoundByRound) {
    std::string log;
    const bench::Comparison c = bench::Compare(LoggedSide('o', &log), LoggedSide('f', &log));
    ASSERT_GE(c.rounds, bench::MIN_ROUNDS);
    ASSERT_GE(c.runs, 1);
    // Every run stands between its own prepare and finish.
    std::string runs;
    for (size_t i = 0; i < log.size(); i += 3) {
        ASSERT_LE(i + 3, log.size());
        const char side = log[i + 1];
        EXPECT_EQ(log[i], char(side - 'a' + 'A'));
        EXPECT_EQ(log[i + 2], '.');
        runs += side;
    }
    // One run of each to plan, a warm-up round, then the rounds, the floor
    // first in every other one.
    std::string expected = "of" + std::string(c.runs, 'o') + std::string(c.runs, 'f');
    for (int round = 0; round < c.rounds; ++round) {
        const std::string ours(c.runs, 'o'), floor(c.runs, 'f');
        expected += round % 2 == 0 ? ours + floor : floor + ours;
    }
    EXPECT_EQ(runs, expected);
}

TEST(BenchCases, AProgramRunsTheCasesNamedOrAll) {
    bench::ChooseCases(0, nullptr);
    EXPECT_TRUE(bench::Chosen("read zlib (core)"));
    char zlib[] = "zlib";
    char open[] = "open";
    char* words[] = {zlib, open};
    bench::ChooseCases(2, words);
    EXPECT_TRUE(bench::Chosen("read zlib (core)"));
    EXPECT_TRUE(bench::Chosen("archive open (storm.dll)"));
    EXPECT_FALSE(bench::Chosen("list walk (core)"));
    bench::ChooseCases(0, nullptr);
}

// The two tables decrypted side by side come out as each decrypted alone,
// whichever is the longer, trailing bytes left as they are.
TEST(BenchFloors, TablesDecryptedSideBySideAsEachAlone) {
    const size_t sizes[][2] = {{64, 32}, {32, 64}, {48, 48}, {66, 18}, {0, 16}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " and " + std::to_string(size[1]) + " bytes");
        std::vector<uint8_t> hash = mpqwriter::TestBytes(size[0], 1, false);
        std::vector<uint8_t> block = mpqwriter::TestBytes(size[1], 2, false);
        std::vector<uint8_t> hashAlone = hash, blockAlone = block;
        storm::DecryptBytes(hashAlone.data(), hashAlone.size(), storm::HashName("(hash table)", storm::HASH_FILE_KEY));
        storm::DecryptBytes(blockAlone.data(), blockAlone.size(),
                            storm::HashName("(block table)", storm::HASH_FILE_KEY));
        bench::DecryptTables(hash.data(), hash.size(), block.data(), block.size());
        EXPECT_EQ(hash, hashAlone);
        EXPECT_EQ(block, blockAlone);
    }
}

// The decoding floors give the member's own bytes: zlib and bzip2 sectors
// through their libraries, raw sectors copied.
TEST(BenchFloors, SectorFloorsGiveTheMembersBytes) {
    for (Packing packing : {Packing::Zlib, Packing::Bzip2}) {
        SCOPED_TRACE(packing == Packing::Zlib ? "zlib" : "bzip2");
        Member text = testsupport::MakeMember("data\\text.bin", mpqwriter::TestBytes(50000, 3, true), packing);
        // Noise does not compress: its sectors are stored raw.
        Member noise = testsupport::MakeMember("data\\noise.bin", mpqwriter::TestBytes(20000, 4, false), packing);
        const std::vector<uint8_t> bytes = mpqwriter::BuildArchive({text, noise}, mpqwriter::Options());
        storm::MemorySource source(bytes.data(), bytes.size());
        storm::Archive archive;
        ASSERT_TRUE(archive.Open(&source));
        for (const Member& m : {text, noise}) {
            bench::MemberSectors sectors;
            ASSERT_TRUE(sectors.Load(source, archive, m.name.c_str()));
            ASSERT_EQ(sectors.Size(), m.data.size());
            std::vector<uint8_t> out(m.data.size());
            // Twice: the second time with the state the first one kept.
            for (int pass = 0; pass < 2; ++pass) {
                std::fill(out.begin(), out.end(), 0);
                ASSERT_TRUE(packing == Packing::Zlib ? sectors.InflateAll(out.data()) : sectors.Bunzip2All(out.data()));
                EXPECT_TRUE(out == m.data) << m.name;
            }
        }
    }
}

// The walk floor finds every member a list names, and reads a slot of the
// table for each line that names none: a change to that slot's first
// check changes the floor's sum.
TEST(BenchFloors, TheWalkFloorReadsASlotForEveryLine) {
    std::vector<Member> members;
    std::string list;
    for (int i = 0; i < 40; ++i) {
        members.push_back(testsupport::MakeMember("units\\member" + std::to_string(i) + ".dat", {uint8_t(i)}));
        list += members.back().name + "\r\n";
        list += "units\\absent" + std::to_string(i) + ".dat\r\n";
    }
    const std::vector<uint8_t> bytes = mpqwriter::BuildArchive(members, mpqwriter::Options());
    storm::MemorySource source(bytes.data(), bytes.size());
    storm::Archive archive;
    ASSERT_TRUE(archive.Open(&source));
    bench::TableSpans spans;
    ASSERT_TRUE(bench::FindTableSpans(source, archive, &spans));
    std::vector<uint8_t> hash(bytes.begin() + spans.hashPosition, bytes.begin() + spans.hashPosition + spans.hashBytes);
    std::vector<uint8_t> block(bytes.begin() + spans.blockPosition,
                               bytes.begin() + spans.blockPosition + spans.blockBytes);
    bench::DecryptTables(hash.data(), hash.size(), block.data(), block.size());
    const uint8_t* text = reinterpret_cast<const uint8_t*>(list.data());
    const uint32_t entries = bench::HashEntries(spans);
    std::vector<uint8_t> marks;
    ASSERT_TRUE(bench::ListMembers(text, list.size(), archive, hash.data(), entries, &marks));
    ASSERT_EQ(marks.size(), 80u);
    for (size_t line = 0; line < marks.size(); ++line) EXPECT_EQ(marks[line] != 0, line % 2 == 0) << line;

    size_t found = 0;
    const uint32_t sum = bench::LookUpListLines(text, list.size(), marks, hash.data(), entries, &found);
    EXPECT_EQ(found, members.size());
    // The first absent name whose slot is empty, so that no member's
    // lookup reads it, gets its own first check there.
    int absent = 0;
    uint32_t slot = 0;
    for (;; ++absent) {
        ASSERT_LT(absent, 40);
        const std::string name = "units\\absent" + std::to_string(absent) + ".dat";
        slot = storm::HashName(name.c_str(), storm::HASH_TABLE_INDEX) & (entries - 1);
        if (storm::LoadWord(hash.data() + 16 * size_t(slot) + 12) == storm::HASH_SLOT_EMPTY) break;
    }
    const std::string name = "units\\absent" + std::to_string(absent) + ".dat";
    const uint32_t nameA = storm::HashName(name.c_str(), storm::HASH_NAME_A);
    uint8_t* first = hash.data() + 16 * size_t(slot);
    ASSERT_NE(storm::LoadWord(first), nameA);
    first[0] = uint8_t(nameA);
    first[1] = uint8_t(nameA >> 8);
    first[2] = uint8_t(nameA >> 16);
    first[3] = uint8_t(nameA >> 24);
    size_t foundAgain = 0;
    EXPECT_NE(bench::LookUpListLines(text, list.size(), marks, hash.data(), entries, &foundAgain), sum);
    EXPECT_EQ(foundAgain, members.size());
}

}  // namespace
