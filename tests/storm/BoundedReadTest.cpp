// What a read may touch: a read in part decodes no piece behind its count,
// so damage there does not fail it, while the pieces it reaches are checked
// whole; the sector table is read a window at a time; a failed read clears
// the bytes it wrote and leaves the rest of the caller's buffer alone.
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

// Damage in a sector behind the count does not fail a read in part; the
// whole read, which reaches it, fails.
TEST(BoundedRead, PartReadsDecodeNoPieceBehindTheirCount) {
    const TailCase cases[] = {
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

// A single unit is one piece, decoded and checked whole at every count:
// a stream that ends short of the size its block claims fails even a read
// of its first byte, and the read still takes no more memory than its
// bounds (the claims are of hundreds of MiB).
TEST(BoundedRead, ASingleUnitIsCheckedWholeAtEveryCount) {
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
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedArchive a(Damaged(c.shape, c.damage));
        ASSERT_TRUE(a.opened());
        std::vector<uint8_t> out;
        for (int64_t count : {int64_t(1), int64_t(16), int64_t(4096), int64_t(3 * 4096), int64_t(kSize), int64_t(-1)}) {
            SCOPED_TRACE(testing::Message() << "count " << count);
            EXPECT_EQ(a.Read(kName, &out, count), ReadResult::Corrupt);
        }
    }
}

// A memory source that fails the test when a read reaches outside the
// range it is fenced to.
class FencedSource : public storm::ByteSource {
public:
    explicit FencedSource(const std::vector<uint8_t>& bytes) : inner_(bytes.data(), bytes.size()) {}
    uint64_t Size() const override { return inner_.Size(); }
    bool ReadAt(uint64_t offset, void* out, size_t count) override {
        if (fenced_ && (offset < from_ || offset > to_ || count > to_ - offset))
            ADD_FAILURE() << "read " << count << " bytes at " << offset << ", outside the block";
        return inner_.ReadAt(offset, out, count);
    }
    void Fence(uint64_t from, uint64_t to) {
        fenced_ = true;
        from_ = from;
        to_ = to;
    }

private:
    storm::MemorySource inner_;
    bool fenced_ = false;
    uint64_t from_ = 0, to_ = 0;
};

// Reads the first `count` bytes of the one member of `bytes`, asking its
// source for nothing outside the member's block.
ReadResult ReadInsideTheBlock(const std::vector<uint8_t>& bytes, size_t count, std::vector<uint8_t>* out) {
    FencedSource source(bytes);
    storm::Archive archive;
    storm::BlockEntry block;
    if (!archive.Open(&source) || !archive.Find(kName, &block)) {
        ADD_FAILURE() << "the archive does not open";
        return ReadResult::Corrupt;
    }
    source.Fence(block.position, block.position + block.storedSize);
    out->assign(count, 0);
    const ReadResult result =
        storm::ReadMember(source, block, archive.SectorShift(), kName, out->data(), uint32_t(count));
    if (result != ReadResult::Ok) out->clear();
    return result;
}

// Sector offsets are read a window of them at a time (1024 offsets):
// members of more sectors than two windows hold read exactly, whole and in
// part across the windows' edges, encrypted too, where the table's cipher
// runs on from one window to the next. Each window is checked before its
// pieces are fetched: an offset in the third window that goes back, or a
// last offset one byte past the block (which libdeflate would let by: it
// does not look behind a stream's end), fails the reads whose sectors
// reach it, and only those, and no read asks for bytes outside the block.
TEST(BoundedRead, LongSectorTablesAreReadAWindowAtATime) {
    const size_t window = 1024 * 512;  // the member's bytes one window of offsets covers
    const size_t sectors = 2 * 1024 + 500;
    const std::vector<uint8_t> data = TestBytes(sectors * 512 - 77, 31, true);
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "zlib, encrypted, fix key, checksums" : "zlib");
        Member m = MakeMember(kName, data, Packing::Zlib);
        m.encrypted = m.fixKey = m.sectorChecksums = encrypted;
        Options options;
        options.sectorShift = 0;
        Layout layout;
        const std::vector<uint8_t> bytes = BuildArchive({m}, options, &layout);
        ASSERT_FALSE(bytes.empty());
        std::vector<uint8_t> out;
        ASSERT_EQ(ReadInsideTheBlock(bytes, data.size(), &out), ReadResult::Ok);
        EXPECT_TRUE(out == data);

        struct Damage {
            const char* what;
            size_t sector;  // the sector whose end the damaged offset is
            uint32_t offset;
        };
        std::vector<Damage> damages = {
            {"an offset that goes back", 2099, archiveedit::SectorOffset(bytes, layout, 0, 2099) - 1}};
        // With checksums, the checksum piece lies behind the last sector.
        if (!encrypted) damages.push_back({"the last offset past the block", sectors - 1, layout.storedSizes[0] + 1});
        for (const Damage& d : damages) {
            SCOPED_TRACE(d.what);
            std::vector<uint8_t> damaged = bytes;
            SetSectorOffset(damaged, layout, 0, d.sector + 1, d.offset);
            for (size_t count : {size_t(1), window - 1, window, window + 1, 2 * window + 3, d.sector * 512}) {
                SCOPED_TRACE(testing::Message() << "count " << count);
                ASSERT_EQ(ReadInsideTheBlock(damaged, count, &out), ReadResult::Ok);
                EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()) && out.size() == count);
            }
            EXPECT_EQ(ReadInsideTheBlock(damaged, d.sector * 512 + 1, &out), ReadResult::Corrupt);
            EXPECT_EQ(ReadInsideTheBlock(damaged, data.size(), &out), ReadResult::Corrupt);
        }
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
