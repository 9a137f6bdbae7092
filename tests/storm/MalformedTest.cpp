// Damaged and hostile archives: each must fail cleanly (not open, member
// not found, or a failed read) or read its exact bytes. Whatever the case,
// a successful read gives exactly the member's bytes; ASan and UBSan
// watch every case for reads and writes out of bounds. Each case is
// {what, member, edit, outcome}: the edit damages an archive of the base
// members (or puts another archive in its place), and the outcome is what
// becomes of the member it is aimed at.
#include "tests/storm/ArchiveEdit.h"
#include "tests/storm/ReaderFixture.h"
#include "tests/support/TestSupport.h"

#include "storm/MpqFormat.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using archiveedit::Archive;
using archiveedit::Block;
using mpqwriter::Member;
using mpqwriter::Options;
using mpqwriter::Packing;
using mpqwriter::TestBytes;
using readertest::OpenedArchive;
using storm::ReadResult;
using testsupport::MakeMember;

// Comes to 13289 bytes: with sectors of 4096, three full sectors and one of 1001. A compressed
// member then has four pieces bounded by five sector offsets, numbered 0 to 4, and the cases that
// set offsets 1, 2 and 4 count on that.
const size_t kSize = 3 * 4096 + 1001;

// a.txt: zlib, b.bin: imploded noise (raw sectors), c.dat: stored, encrypted.
std::vector<Member> BaseMembers() {
    // Each member has its own seed, so a read that returned another member's bytes would not pass
    // the comparison. The order matters too: the case that cuts the block table expects a.txt, the
    // first, to survive and c.dat, the third, to be lost.
    std::vector<Member> members = {MakeMember("a.txt", TestBytes(kSize, 1, true), Packing::Zlib),
                                   MakeMember("b.bin", TestBytes(kSize, 2, false), Packing::Implode),
                                   MakeMember("c.dat", TestBytes(kSize, 3, true), Packing::Stored)};
    members[2].encrypted = true;
    return members;
}

Options VersionTwo(bool tablesBeforeData = false) {
    // Tables placed before the data keep the file long enough for other edits, but here they serve
    // the case cut at 40 bytes. That is past the 32 bytes of a version 1 header and short of the
    // 44 a version 2 header needs.
    Options o;
    o.formatVersion = 2;
    o.tablesBeforeData = tablesBeforeData;
    return o;
}

Options WithPrefix(std::vector<uint8_t> prefix) {
    Options o;
    o.prefix = std::move(prefix);
    return o;
}

// A 512-byte block that starts like an archive header but is not plausible.
std::vector<uint8_t> FakeHeader(uint16_t shift, uint32_t hashEntries, uint32_t hashOffset) {
    // The brace list is not in the order of the parameters: FakeHeader(20, 4, 32) passes {0, 20,
    // 32, 64, 4, 1}, with the hash table's offset before its entry count.
    return archiveedit::FakeHeader({0, shift, hashOffset, 64, hashEntries, 1});
}

std::vector<uint8_t> UserDataBlock(uint32_t offset) { return archiveedit::UserDataBlock(offset, 0); }

// What becomes of the member a case is aimed at.
enum class Outcome {
    Exact,        // found, reads its exact bytes
    Fails,        // found, its read fails
    NotFound,     // the archive opens, the member is not found
    DoesNotOpen,  // the archive does not open
};

using Edit = std::function<void(Archive& a, const std::string& member)>;

// The outcome holds for `member` alone. The test still reads the other names, but checks only that
// whatever they give is exact.
struct MalformedCase {
    const char* what;
    const char* member;
    Edit edit;
    Outcome outcome;
};

Edit Cut(uint64_t size) {
    // The size is captured by value, because the edit runs long after Cut has returned; the other
    // makers of edits capture the same way.
    return [=](Archive& a, const std::string&) { a.Cut(size); };
}
Edit HeaderWord(uint32_t field, uint32_t value) {
    // `field` is a byte offset in the header: the cases use 0x10 and 0x14 for the offsets of the
    // hash and block tables, and 0x18 and 0x1C for their entry counts.
    return [=](Archive& a, const std::string&) { a.SetHeaderWord(field, value); };
}
Edit OfBlock(std::function<void(Block&)> edit) {
    // The name arrives only when the edit runs, so the same block edit works for a base member
    // and, through Made, for a member of a replacement archive.
    return [=](Archive& a, const std::string& m) { a.EditBlockOf(m, edit); };
}
// Another archive in place of the base one, edited by `then`.
Edit Made(std::vector<Member> members, Options options, Edit then = [](Archive&, const std::string&) {}) {
    return [=](Archive& a, const std::string& m) {
        // The replacement has to come before `then` runs, as `then` must damage the new archive
        // and find its member there. An edit made to the old one would be lost with it.
        a = Archive(members, options);
        then(a, m);
    };
}

Member SingleUnit(const char* name, uint32_t seed, Packing packing) {
    Member m = MakeMember(name, TestBytes(kSize, seed, true), packing);
    // The data is then packed as one piece and not by sectors, so the size checks are met on a
    // path of their own.
    m.singleUnit = true;
    return m;
}

std::vector<MalformedCase> Cases() {
    using A = Archive&;
    using N = const std::string&;
    // A block table entry takes 16 bytes, so a cut at 16 + 8 leaves one entry whole and half of
    // the next: the first member still reads and the third is gone. Sizes changed by one test both
    // directions of a mismatch: with size 13288 the last sector should give 1000 bytes but
    // inflates to 1001, and with 13290 it should give 1002. A block that lies outside the file
    // makes its member not found, while damage inside a block shows only when it is read.
    return {
        {"empty file", "a.txt", Cut(0), Outcome::DoesNotOpen},
        {"only the magic", "a.txt", Cut(4), Outcome::DoesNotOpen},
        {"truncated header", "a.txt", Cut(20), Outcome::DoesNotOpen},
        {"header alone", "a.txt", Cut(32), Outcome::DoesNotOpen},
        {"version 2 header cut in its extra fields", "a.txt", Made(BaseMembers(), VersionTwo(true), Cut(40)),
         Outcome::DoesNotOpen},
        {"sector shift 16", "a.txt", [](A a, N) { a.SetHeaderHalf(0x0E, 16); }, Outcome::DoesNotOpen},
        {"hash table of no entries", "a.txt", HeaderWord(0x18, 0), Outcome::DoesNotOpen},
        {"hash table of 12 entries", "a.txt", HeaderWord(0x18, 12), Outcome::DoesNotOpen},
        {"hash table past the end", "a.txt", [](A a, N) { a.SetHeaderWord(0x10, uint32_t(a.Size())); },
         Outcome::DoesNotOpen},
        {"hash table offset 0", "a.txt", HeaderWord(0x10, 0), Outcome::DoesNotOpen},
        {"block table offset 0", "a.txt", HeaderWord(0x14, 0), Outcome::DoesNotOpen},
        {"version 2 hash table beyond 4 GiB", "a.txt",
         Made(BaseMembers(), VersionTwo(), [](A a, N) { a.SetHeaderHalf(0x28, 1); }), Outcome::DoesNotOpen},
        {"implausible header, then the real one 512 bytes on", "a.txt",
         Made(BaseMembers(), WithPrefix(FakeHeader(20, 4, 32))), Outcome::Exact},
        {"header with tables past the end, then the real one", "b.bin",
         Made(BaseMembers(), WithPrefix(FakeHeader(3, 4, 0x7FFFFFFF))), Outcome::Exact},
        {"user-data block pointing past the end, then the real header", "a.txt",
         Made(BaseMembers(), WithPrefix(UserDataBlock(0xFFFFFF00))), Outcome::Exact},
        {"user-data block pointing at an implausible header", "c.dat",
         Made(BaseMembers(),
              WithPrefix([] {
                  // The fake header fills bytes 0 to 511, so the user-data block behind it starts
                  // at 512. Its offset of -512 is 0xFFFFFE00 as 32 bits, and 512 + 0xFFFFFE00
                  // wraps to 0, back at the fake header. The search must neither accept that
                  // header nor go round in circles, but move on to the real one.
                  std::vector<uint8_t> p = FakeHeader(30, 4, 32);
                  const std::vector<uint8_t> user = UserDataBlock(uint32_t(-512));
                  p.insert(p.end(), user.begin(), user.end());
                  return p;
              }())),
         Outcome::Exact},
        {"file cut inside the block table", "a.txt", [](A a, N) { a.Cut(a.Layout().blockTableOffset + 16 + 8); },
         Outcome::Exact},
        {"file cut inside the block table: members behind the cut", "c.dat",
         [](A a, N) { a.Cut(a.Layout().blockTableOffset + 16 + 8); }, Outcome::NotFound},
        {"file cut inside the hash table", "a.txt", [](A a, N) { a.Cut(a.Layout().hashTableOffset + 20); },
         Outcome::NotFound},
        {"block count far beyond the file", "c.dat", HeaderWord(0x1C, 0xFFFFFFFF), Outcome::Exact},
        {"hash count far beyond the file", "a.txt", HeaderWord(0x18, 0x80000000u), Outcome::NotFound},
        {"high-word table past the end: high words read as 0", "b.bin",
         Made(BaseMembers(), VersionTwo(), [](A a, N) { a.SetHeaderWord(0x20, uint32_t(a.Size() + 100)); }),
         Outcome::Exact},
        {"high word puts the block beyond 4 GiB", "a.txt",
         Made(BaseMembers(), VersionTwo(), [](A a, N m) { a.SetHighWordOf(m, 1); }), Outcome::NotFound},
        {"block starting past the end of the file", "a.txt",
         [](A a, N m) {
             // Taken before the block is edited, and 100 bytes past the end, so not even the
             // block's first byte lies in the file.
             const uint32_t past = uint32_t(a.Size() + 100);
             a.EditBlockOf(m, [past](Block& k) { k.offset = past; });
         },
         Outcome::NotFound},
        {"block running past the end of the file", "b.bin", OfBlock([](Block& k) { k.storedSize = 0xFFFFFF00; }),
         Outcome::NotFound},
        {"block offset that wraps with its size", "a.txt", OfBlock([](Block& k) { k.offset = 0xFFFFFFF0; }),
         Outcome::NotFound},
        {"sector offsets out of order", "a.txt",
         [](A a, N m) {
             // Both offsets are read before either is written; otherwise the second write would
             // store a value already changed. After the swap, piece 1 starts behind its own end,
             // so its length would be negative.
             const uint32_t first = a.SectorOffset(m, 1), second = a.SectorOffset(m, 2);
             a.SetSectorOffset(m, 1, second);
             a.SetSectorOffset(m, 2, first);
         },
         Outcome::Fails},
        {"last sector offset past the member", "a.txt",
         [](A a, N m) { a.SetSectorOffset(m, 4, a.Layout().storedSizes[a.Index(m)] + 1); }, Outcome::Fails},
        {"first sector offset inside the sector table", "a.txt", [](A a, N m) { a.SetSectorOffset(m, 0, 4); },
         Outcome::Fails},
        {"sector piece longer than its sector", "b.bin",
         [](A a, N m) { a.SetSectorOffset(m, 1, a.SectorOffset(m, 0) + 4097); }, Outcome::Fails},
        {"sector table larger than the block", "a.txt", OfBlock([](Block& k) { k.storedSize = 12; }), Outcome::Fails},
        {"compressed sector inflates past its size", "a.txt", OfBlock([](Block& k) { k.size -= 1; }), Outcome::Fails},
        {"compressed sector inflates short of its size", "a.txt", OfBlock([](Block& k) { k.size += 1; }),
         Outcome::Fails},
        {"imploded member one byte shorter than its streams", "i.txt",
         Made({MakeMember("i.txt", TestBytes(kSize, 5, true), Packing::Implode)}, Options(),
              OfBlock([](Block& k) { k.size -= 1; })),
         Outcome::Fails},
        {"damaged deflate data", "a.txt",
         [](A a, N m) {
             // The damage goes into the packed bytes of the second piece, and the sector offsets
             // are left alone, so it is for the inflater to notice it.
             a.SpoilPiece(m, 1, 30, 0x55);
             a.SpoilPiece(m, 1, 31, 0xFF);
         },
         Outcome::Fails},
        {"stored member with fewer stored bytes than its size", "c.dat",
         OfBlock([](Block& k) { k.storedSize = k.size - 1; }), Outcome::Fails},
        {"stored member claimed to be compressed", "c.dat", OfBlock([](Block& k) { k.flags |= storm::BLOCK_COMPRESSED; }),
         Outcome::Fails},
        {"compressed sector with no method at all", "m.txt",
         Made({[] {
                  Member m = MakeMember("m.txt", TestBytes(kSize, 6, true), Packing::MethodByte);
                  // A method byte of 0 names no compression at all, yet the sector is marked as
                  // packed by being shorter than its full size or by its method byte, so the read
                  // has nothing to undo and must fail.
                  m.methodByte = 0;
                  return m;
              }()},
              Options()),
         Outcome::Fails},
        {"single unit inflating past its size", "s.txt",
         Made({SingleUnit("s.txt", 7, Packing::Zlib)}, Options(), OfBlock([](Block& k) { k.size -= 3; })),
         Outcome::Fails},
        {"single unit stored in fewer bytes than its size", "s.txt",
         Made({SingleUnit("s.txt", 8, Packing::Stored)}, Options(), OfBlock([](Block& k) { k.storedSize -= 1; })),
         Outcome::Fails},
        {"member of 4 GiB less one in a small file", "a.txt", OfBlock([](Block& k) { k.size = 0xFFFFFFFF; }),
         Outcome::Fails},
    };
}

TEST(ReaderMalformed, FailCleanlyOrReadExactBytes) {
    // The reference for every comparison. It is built apart from the archive under test, which
    // relies on TestBytes giving the same bytes for the same seed.
    const std::vector<Member> members = BaseMembers();
    for (const MalformedCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // A fresh archive for each case, so that no damage carries over into the next.
        Archive archive(BaseMembers());
        c.edit(archive, c.member);
        OpenedArchive a(archive.Bytes());
        // An ASSERT here ends the whole test, not only this case, so the cases after it do not
        // run.
        ASSERT_EQ(a.opened(), c.outcome != Outcome::DoesNotOpen);

        // Holds the base members and those that only some cases create. A name the archive lacks,
        // or any name when it did not open, comes back as not found, which is harmless for the
        // names the case is not aimed at.
        for (const char* name : {"a.txt", "b.bin", "c.dat", "i.txt", "m.txt", "s.txt"}) {
            std::vector<uint8_t> out;
            bool found = false;
            // A count of -1 asks for the whole member up to the fixture's 16 MiB limit, so the
            // member that claims 0xFFFFFFFF bytes is asked for 16777216 and must still be refused.
            const ReadResult result = a.Read(name, &out, -1, &found);
            if (std::string(name) == c.member) {
                // Fails counts as found: the lookup succeeds and only the read goes wrong. This
                // keeps a case from passing because its member vanished.
                EXPECT_EQ(found, c.outcome == Outcome::Exact || c.outcome == Outcome::Fails) << name;
                if (c.outcome == Outcome::Exact) EXPECT_EQ(result, ReadResult::Ok) << name;
                // Which failure is reported is left open; only Ok is ruled out.
                if (c.outcome == Outcome::Fails) EXPECT_NE(result, ReadResult::Ok) << name;
            }
            // Bytes from a successful read are the member's, always.
            for (const Member& m : members) {
                // Only base names have a reference here. The comparison covers length as well, so
                // a read of a.txt that succeeded with 13288 bytes would fail the test.
                if (result == ReadResult::Ok && m.name == name) EXPECT_TRUE(out == m.data) << name;
            }
        }
    }
}

}  // namespace
