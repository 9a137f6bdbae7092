// Damaged and hostile archives: each must fail cleanly (not open, member
// not found, or a failed read) or read its exact bytes. Whatever the case,
// a successful read gives exactly the member's bytes; ASan and UBSan
// watch every case for reads and writes out of bounds.
#include "tests/storm/ArchiveEdit.h"
#include "tests/storm/ReaderFixture.h"
#include "tests/support/TestSupport.h"

#include "storm/MpqFormat.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using archiveedit::Block;
using archiveedit::GetBlock;
using archiveedit::SetBlock;
using archiveedit::SetHalf;
using archiveedit::SetSectorOffset;
using archiveedit::SetWord;
using archiveedit::Word;
using mpqwriter::BuildArchive;
using mpqwriter::Layout;
using mpqwriter::Member;
using mpqwriter::Options;
using mpqwriter::Packing;
using mpqwriter::TestBytes;
using readertest::OpenedArchive;
using storm::ReadResult;
using testsupport::MakeMember;

const size_t kSize = 3 * 4096 + 1001;

// a.txt: zlib, b.bin: imploded noise (raw sectors), c.dat: stored, encrypted.
std::vector<Member> BaseMembers() {
    std::vector<Member> members = {MakeMember("a.txt", TestBytes(kSize, 1, true), Packing::Zlib),
                                   MakeMember("b.bin", TestBytes(kSize, 2, false), Packing::Implode),
                                   MakeMember("c.dat", TestBytes(kSize, 3, true), Packing::Stored)};
    members[2].encrypted = true;
    return members;
}

std::vector<uint8_t> Base(Layout* layout, Options options = Options()) {
    return BuildArchive(BaseMembers(), options, layout);
}

void EditBlock(std::vector<uint8_t>& b, const Layout& l, uint32_t index, const std::function<void(Block&)>& edit) {
    Block block = GetBlock(b, l, 3, index);
    edit(block);
    SetBlock(b, l, 3, index, block);
}

std::vector<uint8_t> Cut(std::vector<uint8_t> b, uint64_t size) {
    b.resize(size_t(size));
    return b;
}

// A 512-byte block that starts like an archive header but is not plausible.
std::vector<uint8_t> FakeHeader(uint16_t shift, uint32_t hashEntries, uint32_t hashOffset) {
    std::vector<uint8_t> p(512, 0);
    p[0] = 'M', p[1] = 'P', p[2] = 'Q', p[3] = 0x1A;
    SetWord(p, 4, 32);
    SetHalf(p, 0x0E, shift);
    SetWord(p, 0x10, hashOffset);
    SetWord(p, 0x14, 64);
    SetWord(p, 0x18, hashEntries);
    SetWord(p, 0x1C, 1);
    return p;
}

enum class Target { Exact, Fails, NotFound };

struct MalformedCase {
    const char* what;
    std::function<std::vector<uint8_t>()> build;
    bool opens;
    const char* name;  // the member the damage is aimed at
    Target target;
};

std::vector<MalformedCase> Cases() {
    return {
        {"empty file", [] { return std::vector<uint8_t>(); }, false, "a.txt", Target::NotFound},
        {"only the magic", [] { return std::vector<uint8_t>{'M', 'P', 'Q', 0x1A}; }, false, "a.txt", Target::NotFound},
        {"truncated header", [] { Layout l; return Cut(Base(&l), 20); }, false, "a.txt", Target::NotFound},
        {"header alone", [] { Layout l; return Cut(Base(&l), 32); }, false, "a.txt", Target::NotFound},
        {"version 2 header cut in its extra fields",
         [] {
             Layout l;
             Options o;
             o.formatVersion = 2;
             o.tablesBeforeData = true;
             return Cut(Base(&l, o), 40);
         },
         false, "a.txt", Target::NotFound},
        {"sector shift 16",
         [] { Layout l; auto b = Base(&l); SetHalf(b, 0x0E, 16); return b; }, false, "a.txt", Target::NotFound},
        {"hash table of no entries",
         [] { Layout l; auto b = Base(&l); SetWord(b, 0x18, 0); return b; }, false, "a.txt", Target::NotFound},
        {"hash table of 12 entries",
         [] { Layout l; auto b = Base(&l); SetWord(b, 0x18, 12); return b; }, false, "a.txt", Target::NotFound},
        {"hash table past the end",
         [] { Layout l; auto b = Base(&l); SetWord(b, 0x10, uint32_t(b.size())); return b; }, false, "a.txt",
         Target::NotFound},
        {"hash table offset 0",
         [] { Layout l; auto b = Base(&l); SetWord(b, 0x10, 0); return b; }, false, "a.txt", Target::NotFound},
        {"block table offset 0",
         [] { Layout l; auto b = Base(&l); SetWord(b, 0x14, 0); return b; }, false, "a.txt", Target::NotFound},
        {"version 2 hash table beyond 4 GiB",
         [] {
             Layout l;
             Options o;
             o.formatVersion = 2;
             auto b = Base(&l, o);
             SetHalf(b, 0x28, 1);
             return b;
         },
         false, "a.txt", Target::NotFound},
        {"implausible header, then the real one 512 bytes on",
         [] {
             Options o;
             o.prefix = FakeHeader(20, 4, 32);
             Layout l;
             return Base(&l, o);
         },
         true, "a.txt", Target::Exact},
        {"header with tables past the end, then the real one",
         [] {
             Options o;
             o.prefix = FakeHeader(3, 4, 0x7FFFFFFF);
             Layout l;
             return Base(&l, o);
         },
         true, "b.bin", Target::Exact},
        {"user-data block pointing past the end, then the real header",
         [] {
             std::vector<uint8_t> p(512, 0);
             p[0] = 'M', p[1] = 'P', p[2] = 'Q', p[3] = 0x1B;
             SetWord(p, 8, 0xFFFFFF00);
             Options o;
             o.prefix = p;
             Layout l;
             return Base(&l, o);
         },
         true, "a.txt", Target::Exact},
        {"user-data block pointing at an implausible header",
         [] {
             std::vector<uint8_t> p = FakeHeader(30, 4, 32);
             p.resize(1024, 0);
             p[512] = 'M', p[513] = 'P', p[514] = 'Q', p[515] = 0x1B;
             SetWord(p, 512 + 8, uint32_t(-512));
             Options o;
             o.prefix = p;
             Layout l;
             return Base(&l, o);
         },
         true, "c.dat", Target::Exact},
        {"file cut inside the block table",
         [] { Layout l; auto b = Base(&l); return Cut(b, l.blockTableOffset + 16 + 8); }, true, "a.txt",
         Target::Exact},
        {"file cut inside the block table: members behind the cut",
         [] { Layout l; auto b = Base(&l); return Cut(b, l.blockTableOffset + 16 + 8); }, true, "c.dat",
         Target::NotFound},
        {"file cut inside the hash table",
         [] { Layout l; auto b = Base(&l); return Cut(b, l.hashTableOffset + 20); }, true, "a.txt",
         Target::NotFound},
        {"block count far beyond the file",
         [] { Layout l; auto b = Base(&l); SetWord(b, 0x1C, 0xFFFFFFFF); return b; }, true, "c.dat",
         Target::Exact},
        {"hash count far beyond the file",
         [] { Layout l; auto b = Base(&l); SetWord(b, 0x18, 0x80000000u); return b; }, true, "a.txt",
         Target::NotFound},
        {"high-word table past the end: high words read as 0",
         [] {
             Layout l;
             Options o;
             o.formatVersion = 2;
             auto b = Base(&l, o);
             SetWord(b, 0x20, uint32_t(b.size() + 100));
             return b;
         },
         true, "b.bin", Target::Exact},
        {"high word puts the block beyond 4 GiB",
         [] {
             Layout l;
             Options o;
             o.formatVersion = 2;
             auto b = Base(&l, o);
             SetHalf(b, l.highWordTableOffset, 1);
             return b;
         },
         true, "a.txt", Target::NotFound},
        {"block starting past the end of the file",
         [] { Layout l; auto b = Base(&l); EditBlock(b, l, 0, [&](Block& k) { k.offset = uint32_t(b.size() + 100); }); return b; },
         true, "a.txt", Target::NotFound},
        {"block running past the end of the file",
         [] { Layout l; auto b = Base(&l); EditBlock(b, l, 1, [](Block& k) { k.storedSize = 0xFFFFFF00; }); return b; },
         true, "b.bin", Target::NotFound},
        {"block offset that wraps with its size",
         [] { Layout l; auto b = Base(&l); EditBlock(b, l, 0, [](Block& k) { k.offset = 0xFFFFFFF0; }); return b; },
         true, "a.txt", Target::NotFound},
        {"sector offsets out of order",
         [] {
             Layout l;
             auto b = Base(&l);
             const auto& t = l.sectorTables[0];
             SetSectorOffset(b, l, 0, 1, t[2]);
             SetSectorOffset(b, l, 0, 2, t[1]);
             return b;
         },
         true, "a.txt", Target::Fails},
        {"last sector offset past the member",
         [] { Layout l; auto b = Base(&l); SetSectorOffset(b, l, 0, 4, l.storedSizes[0] + 1); return b; }, true,
         "a.txt", Target::Fails},
        {"first sector offset inside the sector table",
         [] { Layout l; auto b = Base(&l); SetSectorOffset(b, l, 0, 0, 4); return b; }, true, "a.txt",
         Target::Fails},
        {"sector piece longer than its sector",
         [] { Layout l; auto b = Base(&l); SetSectorOffset(b, l, 1, 1, l.sectorTables[1][0] + 4097); return b; },
         true, "b.bin", Target::Fails},
        {"sector table larger than the block",
         [] { Layout l; auto b = Base(&l); EditBlock(b, l, 0, [](Block& k) { k.storedSize = 12; }); return b; }, true,
         "a.txt", Target::Fails},
        {"compressed sector inflates past its size",
         [] { Layout l; auto b = Base(&l); EditBlock(b, l, 0, [](Block& k) { k.size -= 1; }); return b; }, true,
         "a.txt", Target::Fails},
        {"compressed sector inflates short of its size",
         [] { Layout l; auto b = Base(&l); EditBlock(b, l, 0, [](Block& k) { k.size += 1; }); return b; }, true,
         "a.txt", Target::Fails},
        {"imploded member one byte shorter than its streams",
         [] {
             std::vector<Member> m = {MakeMember("i.txt", TestBytes(kSize, 5, true), Packing::Implode)};
             Layout l;
             auto b = BuildArchive(m, Options(), &l);
             Block k = GetBlock(b, l, 1, 0);
             k.size -= 1;
             SetBlock(b, l, 1, 0, k);
             return b;
         },
         true, "i.txt", Target::Fails},
        {"damaged deflate data",
         [] {
             Layout l;
             auto b = Base(&l);
             const uint64_t at = l.memberOffsets[0] + l.sectorTables[0][1] + 30;
             b[at] ^= 0x55;
             b[at + 1] ^= 0xFF;
             return b;
         },
         true, "a.txt", Target::Fails},
        {"stored member with fewer stored bytes than its size",
         [] { Layout l; auto b = Base(&l); EditBlock(b, l, 2, [](Block& k) { k.storedSize = k.size - 1; }); return b; },
         true, "c.dat", Target::Fails},
        {"stored member claimed to be compressed",
         [] { Layout l; auto b = Base(&l); EditBlock(b, l, 2, [](Block& k) { k.flags |= storm::BLOCK_COMPRESSED; }); return b; },
         true, "c.dat", Target::Fails},
        {"compressed sector with no method at all",
         [] {
             Member m = MakeMember("m.txt", TestBytes(kSize, 6, true), Packing::MethodByte);
             m.methodByte = 0;
             return BuildArchive({m}, Options());
         },
         true, "m.txt", Target::Fails},
        {"single unit inflating past its size",
         [] {
             Member m = MakeMember("s.txt", TestBytes(kSize, 7, true), Packing::Zlib);
             m.singleUnit = true;
             Layout l;
             auto b = BuildArchive({m}, Options(), &l);
             Block k = GetBlock(b, l, 1, 0);
             k.size -= 3;
             SetBlock(b, l, 1, 0, k);
             return b;
         },
         true, "s.txt", Target::Fails},
        {"single unit stored in fewer bytes than its size",
         [] {
             Member m = MakeMember("s.txt", TestBytes(kSize, 8, true));
             m.singleUnit = true;
             Layout l;
             auto b = BuildArchive({m}, Options(), &l);
             Block k = GetBlock(b, l, 1, 0);
             k.storedSize -= 1;
             SetBlock(b, l, 1, 0, k);
             return b;
         },
         true, "s.txt", Target::Fails},
        {"member of 4 GiB less one in a small file",
         [] { Layout l; auto b = Base(&l); EditBlock(b, l, 0, [](Block& k) { k.size = 0xFFFFFFFF; }); return b; },
         true, "a.txt", Target::Fails},
    };
}

TEST(ReaderMalformed, FailCleanlyOrReadExactBytes) {
    const std::vector<Member> members = BaseMembers();
    for (const MalformedCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        OpenedArchive a(c.build());
        ASSERT_EQ(a.opened(), c.opens);

        for (const char* name : {"a.txt", "b.bin", "c.dat", "i.txt", "m.txt", "s.txt"}) {
            std::vector<uint8_t> out;
            bool found = false;
            const ReadResult result = a.Read(name, &out, -1, &found);
            if (std::string(name) == c.name) {
                EXPECT_EQ(found, c.target != Target::NotFound) << name;
                if (c.target == Target::Exact) EXPECT_EQ(result, ReadResult::Ok) << name;
                if (c.target == Target::Fails) EXPECT_NE(result, ReadResult::Ok) << name;
            }
            // Bytes from a successful read are the member's, always.
            for (const Member& m : members) {
                if (result == ReadResult::Ok && m.name == name) EXPECT_TRUE(out == m.data) << name;
            }
        }
    }
}

}  // namespace
