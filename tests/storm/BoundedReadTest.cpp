// What a read may touch: a read in part decodes no further than its count,
// so damage behind the count does not fail it; a failed read clears the
// bytes it wrote and leaves the rest of the caller's buffer alone.
#include "tests/storm/ArchiveEdit.h"
#include "tests/storm/ReaderFixture.h"
#include "tests/support/TestSupport.h"

#include "storm/MemberReader.h"
#include "storm/MpqArchive.h"
#include "storm/MpqFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using archiveedit::Block;
using archiveedit::GetBlock;
using archiveedit::SetBlock;
using archiveedit::SetSectorOffset;
using mpqwriter::BuildArchive;
using mpqwriter::Layout;
using mpqwriter::Member;
using mpqwriter::Options;
using mpqwriter::Packing;
using mpqwriter::TestBytes;
using readertest::OpenedArchive;
using storm::ReadResult;
using testsupport::MakeMember;

const char kName[] = "m.bin";
const size_t kSize = 3 * 4096 + 1001;
const std::vector<uint8_t> kData = TestBytes(kSize, 21, true);

// One member shaped by `shape`, built, then damaged by `damage`.
std::vector<uint8_t> Damaged(const std::function<void(Member&)>& shape,
                             const std::function<void(std::vector<uint8_t>&, const Layout&)>& damage) {
    Member m = MakeMember(kName, kData);
    shape(m);
    Layout layout;
    std::vector<uint8_t> bytes = BuildArchive({m}, Options(), &layout);
    damage(bytes, layout);
    return bytes;
}

// The block claims `extra` bytes more than its stream holds.
void ClaimMore(std::vector<uint8_t>& bytes, const Layout& layout, uint32_t extra) {
    Block b = GetBlock(bytes, layout, 1, 0);
    b.size += extra;
    SetBlock(bytes, layout, 1, 0, b);
}

// Bytes inside member 0's piece of sector `sector`, past its method byte.
void Scramble(std::vector<uint8_t>& bytes, const Layout& layout, size_t sector) {
    const uint64_t at = layout.memberOffsets[0] + layout.sectorTables[0][sector];
    bytes[size_t(at) + 1] ^= 0xFF;
    bytes[size_t(at) + 2] ^= 0xFF;
}

struct TailCase {
    const char* what;
    std::function<void(Member&)> shape;
    std::function<void(std::vector<uint8_t>&, const Layout&)> damage;
};

TEST(BoundedRead, PartReadsDecodeNoFurtherThanTheirCount) {
    auto unit = [](Packing p) { return [p](Member& m) { m.packing = p; m.singleUnit = true; }; };
    auto claim = [](std::vector<uint8_t>& b, const Layout& l) { ClaimMore(b, l, 400u << 20); };
    const TailCase cases[] = {
        {"zlib single unit claiming 400 MiB more", unit(Packing::Zlib), claim},
        {"encrypted zlib single unit claiming more",
         [](Member& m) { m.packing = Packing::Zlib; m.singleUnit = m.encrypted = true; },
         [](std::vector<uint8_t>& b, const Layout& l) { ClaimMore(b, l, 5000); }},
        {"imploded single unit claiming more", unit(Packing::Implode), claim},
        {"0x0A single unit claiming more", unit(Packing::ZlibThenImplode), claim},
        {"bzip2 single unit claiming 400 MiB more", unit(Packing::Bzip2), claim},
        {"0x18 single unit claiming more", unit(Packing::ImplodeThenBzip2), claim},
        {"0x1A single unit claiming more", unit(Packing::ZlibImplodeBzip2), claim},
        {"bzip2 sectors, the last one scrambled",
         [](Member& m) { m.packing = Packing::Bzip2; },
         [](std::vector<uint8_t>& b, const Layout& l) { Scramble(b, l, 3); }},
        {"zlib sectors, the last one scrambled",
         [](Member& m) { m.packing = Packing::Zlib; },
         [](std::vector<uint8_t>& b, const Layout& l) { Scramble(b, l, 3); }},
        {"zlib sectors, the last offset past the block",
         [](Member& m) { m.packing = Packing::Zlib; },
         [](std::vector<uint8_t>& b, const Layout& l) { SetSectorOffset(b, l, 0, 4, 0x7FFFFFFF); }},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedArchive a(Damaged(c.shape, c.damage));
        ASSERT_TRUE(a.opened());
        std::vector<uint8_t> out;
        for (size_t count : {size_t(1), size_t(16), size_t(4096), size_t(3 * 4096)}) {
            SCOPED_TRACE(testing::Message() << "count " << count);
            ASSERT_EQ(a.Read(kName, &out, int64_t(count)), ReadResult::Ok);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), kData.begin()) && out.size() == count);
        }
        EXPECT_NE(a.Read(kName, &out), ReadResult::Ok);
    }
}

struct ClearCase {
    const char* what;
    std::function<void(Member&)> shape;
    std::function<void(std::vector<uint8_t>&, const Layout&)> damage;
    size_t cleared;    // bytes from the start that must read 0
    size_t untouched;  // bytes from here on must be as the caller left them
};

TEST(BoundedRead, AFailedReadClearsWhatItWroteAndNoMore) {
    const ClearCase cases[] = {
        {"stored single unit claiming 512 MiB", [](Member& m) { m.singleUnit = true; },
         [](std::vector<uint8_t>& b, const Layout& l) { ClaimMore(b, l, 512u << 20); }, 0, 0},
        {"zlib sectors, the third scrambled", [](Member& m) { m.packing = Packing::Zlib; },
         [](std::vector<uint8_t>& b, const Layout& l) { Scramble(b, l, 2); }, 2 * 4096, 3 * 4096},
        {"implode sectors, the second cut short", [](Member& m) { m.packing = Packing::ImplodeByMask; },
         [](std::vector<uint8_t>& b, const Layout& l) {
             const std::vector<uint32_t>& t = l.sectorTables[0];
             SetSectorOffset(b, l, 0, 2, t[2] - (t[2] - t[1]) / 2);
         },
         4096, 2 * 4096},
        {"zlib single unit claiming more", [](Member& m) { m.packing = Packing::Zlib; m.singleUnit = true; },
         [](std::vector<uint8_t>& b, const Layout& l) { ClaimMore(b, l, 100); }, kSize, kSize},
        {"bzip2 sectors, the third scrambled", [](Member& m) { m.packing = Packing::Bzip2; },
         [](std::vector<uint8_t>& b, const Layout& l) { Scramble(b, l, 2); }, 2 * 4096, 3 * 4096},
        {"bzip2 single unit claiming more", [](Member& m) { m.packing = Packing::Bzip2; m.singleUnit = true; },
         [](std::vector<uint8_t>& b, const Layout& l) { ClaimMore(b, l, 100); }, kSize, kSize},
        {"imploded sectors claiming 3 more", [](Member& m) { m.packing = Packing::Implode; },
         [](std::vector<uint8_t>& b, const Layout& l) { ClaimMore(b, l, 3); }, kSize, kSize},
        {"imploded single unit claiming 7 more", [](Member& m) { m.packing = Packing::Implode; m.singleUnit = true; },
         [](std::vector<uint8_t>& b, const Layout& l) { ClaimMore(b, l, 7); }, kSize, kSize},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = Damaged(c.shape, c.damage);
        storm::MemorySource source(bytes.data(), bytes.size());
        storm::Archive archive;
        ASSERT_TRUE(archive.Open(&source));
        storm::BlockEntry block;
        ASSERT_TRUE(archive.Find(kName, &block));
        // The caller's buffer as big as the claim, so bytes the read never
        // reached can be seen; claims beyond kSize are read in part.
        const uint32_t count = uint32_t(std::min<size_t>(block.size, kSize + 100));
        std::vector<uint8_t> buffer(count, 0xA5);
        EXPECT_NE(storm::ReadMember(source, block, archive.SectorShift(), kName, buffer.data(), count),
                  ReadResult::Ok);
        for (size_t i = 0; i < c.cleared; ++i) ASSERT_EQ(buffer[i], 0) << i;
        for (size_t i = c.untouched; i < count; ++i) ASSERT_EQ(buffer[i], 0xA5) << i;
        // Between the two, the cleared bytes and then the caller's: no
        // decoded byte is left behind what the read cleared.
        size_t clearedTo = c.cleared;
        while (clearedTo < count && buffer[clearedTo] == 0) ++clearedTo;
        for (size_t i = clearedTo; i < count; ++i) ASSERT_EQ(buffer[i], 0xA5) << i;
    }
}

}  // namespace
