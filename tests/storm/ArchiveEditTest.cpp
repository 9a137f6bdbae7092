// The archive editor that the damaged-archive tables stand on: its sector
// table edits read and write what the archive holds now, through a
// member's encryption, so edits build on each other; a table moved to the
// end of the file is a true copy of its entries.
#include "tests/storm/ArchiveEdit.h"
#include "tests/storm/ReaderFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using archiveedit::Archive;
using mpqwriter::Member;
using mpqwriter::Packing;
using mpqwriter::TestBytes;
using readertest::OpenedArchive;
using testsupport::MakeMember;

const char kPlain[] = "plain.txt";
const char kSecret[] = "dir\\secret.txt";

Archive TwoMembers() {
    Member secret = MakeMember(kSecret, TestBytes(3 * 4096 + 1001, 2, true), Packing::Zlib);
    secret.encrypted = secret.fixKey = true;
    return Archive({MakeMember(kPlain, TestBytes(3 * 4096 + 1001, 1, true), Packing::Zlib), secret});
}

TEST(ArchiveEdit, SectorOffsetsAreWhatTheArchiveHoldsNow) {
    for (const char* name : {kPlain, kSecret}) {
        SCOPED_TRACE(name);
        Archive a = TwoMembers();
        const std::vector<uint32_t>& written = a.Layout().sectorTables[a.Index(name)];
        for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(a.SectorOffset(name, i), written[i]) << i;

        // Writing back what is there changes no byte, encrypted or not.
        const std::vector<uint8_t> before = a.Bytes();
        for (size_t i = 0; i < written.size(); ++i) a.SetSectorOffset(name, i, a.SectorOffset(name, i));
        EXPECT_TRUE(a.Bytes() == before);

        // Sector 1 made a byte shorter: the pieces around the new offset,
        // and the byte a spoilt piece 2 starts with, follow it.
        const uint32_t moved = written[2] - 1;
        a.SetSectorOffset(name, 2, moved);
        EXPECT_EQ(a.SectorOffset(name, 2), moved);
        EXPECT_EQ(a.SectorOffset(name, 3), written[3]);
        EXPECT_EQ(a.PieceLength(name, 1), moved - written[1]);
        EXPECT_EQ(a.PieceLength(name, 2), written[3] - moved);
        const std::vector<uint8_t> edited = a.Bytes();
        a.SpoilPiece(name, 2, 0, 0xFF);
        const size_t at = size_t(a.Layout().memberOffsets[a.Index(name)] + moved);
        for (size_t i = 0; i < edited.size(); ++i) ASSERT_EQ(a.Bytes()[i], uint8_t(edited[i] ^ (i == at ? 0xFF : 0))) << i;

        // The reader sees the edit: sector 0 still reads, sector 1 is cut.
        OpenedArchive opened(a.Bytes());
        ASSERT_TRUE(opened.opened());
        std::vector<uint8_t> out;
        EXPECT_EQ(opened.Read(name, &out, 4096), storm::ReadResult::Ok);
        EXPECT_EQ(opened.Read(name, &out), storm::ReadResult::Corrupt);
    }
}

TEST(ArchiveEdit, ATableMovedToTheEndIsACopyOfItsEntries) {
    Archive a = TwoMembers();
    const uint64_t table = a.Layout().hashTableOffset;
    const uint32_t entries = a.HashEntries();
    const std::vector<uint8_t> before = a.Bytes();
    a.MoveTableToEnd(table, entries, 0x10);
    ASSERT_EQ(a.Size(), before.size() + entries * 16);
    EXPECT_TRUE(std::equal(a.Bytes().begin() + long(before.size()), a.Bytes().end(), before.begin() + long(table)));
    EXPECT_EQ(a.HeaderWord(0x10), uint32_t(before.size() - a.Layout().headerOffset));
    // The old place no longer counts: wiped, the members are still found.
    std::vector<uint8_t> wiped = a.Bytes();
    std::fill(wiped.begin() + long(table), wiped.begin() + long(table + entries * 16), 0);
    OpenedArchive opened(wiped);
    ASSERT_TRUE(opened.opened());
    EXPECT_TRUE(opened.Find(kPlain) && opened.Find(kSecret));

    // More entries than lie behind the table's start, also where 16 times
    // the count wraps round 32 bits.
    EXPECT_THROW(a.MoveTableToEnd(table, uint32_t((a.Size() - table) / 16 + 1), 0x10), std::logic_error);
    EXPECT_THROW(a.MoveTableToEnd(table, 0x10000001u, 0x10), std::logic_error);
}

}  // namespace
