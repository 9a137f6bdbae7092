// The malformed-archive table (see MalformedArchives.h). Every row starts
// from an archive our writer made and damages it in one way through the
// archive editor: header fields, entries of the (encrypted) hash and block
// tables, sector tables and the compressed pieces themselves. A row is
// {what, member, edit, outcome}: the member the damage is aimed at, and
// what becomes of it (or of the whole archive).
#include "tests/reliability/MalformedArchives.h"

#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"
#include "tests/storm/ArchiveEdit.h"
#include "tests/support/TestSupport.h"
#include "tools/BitWriter.h"
#include "tools/MpqWriter.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>

namespace reliability {
namespace {

using archiveedit::Block;
using archiveedit::Hash;
using mpqwriter::BitWriter;
using mpqwriter::Member;
using mpqwriter::Options;
using mpqwriter::Packing;
using mpqwriter::TestBytes;
using testsupport::MakeMember;

const uint32_t kSectorBytes = 4096;  // the writer's default sector shift of 3
const size_t kMemberBytes = 3 * kSectorBytes + 1001;
const char kNeverHeld[] = "never\\held.txt";

// One member of each kind the damage is aimed at.
std::vector<Member> BaseMembers() {
    std::vector<Member> m;
    m.push_back(MakeMember("a.txt", TestBytes(kMemberBytes, 1, true), Packing::Zlib));
    m.push_back(MakeMember("dir\\b.bin", TestBytes(kMemberBytes, 2, true), Packing::Implode));
    m.back().codedLiterals = true;
    m.push_back(MakeMember("c.dat", TestBytes(kMemberBytes, 3, true), Packing::Stored));
    m.back().encrypted = true;
    m.push_back(MakeMember("d\\e.txt", TestBytes(kMemberBytes, 4, true), Packing::Zlib));
    m.back().encrypted = true;
    m.push_back(MakeMember("f.txt", TestBytes(kMemberBytes, 5, true), Packing::Zlib));
    m.back().singleUnit = true;
    m.push_back(MakeMember("g.txt", TestBytes(kMemberBytes, 6, true), Packing::ImplodeByMask));
    m.push_back(MakeMember("h.txt", TestBytes(2000, 7, true), Packing::Zlib));
    m.back().singleUnit = true;
    m.back().encrypted = true;
    m.push_back(MakeMember("empty", {}, Packing::Stored));
    return m;
}

void Require(bool holds, const std::string& what) {
    if (!holds) throw std::logic_error("malformed archive table: " + what);
}

}  // namespace

std::vector<uint8_t> EndlessImplodeStream(size_t length, bool copies) {
    std::vector<uint8_t> stream;
    BitWriter bits(stream);
    bits.Put(0, 8);  // raw literals
    bits.Put(6, 8);  // 6 dictionary bits
    bits.Put(0, 1);
    bits.Put('A', 8);
    while (bits.Size() + 3 < length) {
        if (!copies) {
            bits.Put(0, 1);
            bits.Put('B', 8);
            continue;
        }
        bits.Put(1, 1);
        bits.Put(0, 7);    // length code of 264..519 (all zero bits)
        bits.Put(254, 8);  // 264 + 254 = 518; 255 would be the end code
        bits.Put(3, 2);    // distance code of high bits 0 ("11")
        bits.Put(0, 6);    // low bits: distance 1
    }
    bits.Flush();
    return stream;
}

namespace {

// An archive from the writer, damaged by the edits made on it, with each
// member's expected outcome (Exact until marked otherwise).
class Damaged : public archiveedit::Archive {
public:
    Damaged(std::string what, const Options& options, std::vector<Member> members)
        : Archive(std::move(members), options), what_(std::move(what)) {
        for (const Member& m : Members()) expected_.push_back({m.name, Outcome::Exact, m.data});
        expected_.push_back({kNeverHeld, Outcome::NotFound, {}});
    }

    void Mark(const std::string& name, Outcome outcome) {
        for (ExpectedMember& e : expected_)
            if (e.name == name) e.outcome = outcome;
    }
    void MarkAll(Outcome outcome) {
        for (ExpectedMember& e : expected_) e.outcome = outcome;
    }
    // A name the writer never put in, and what a lookup of it gives.
    void Expect(const std::string& name, Outcome outcome) { expected_.push_back({name, outcome, {}}); }
    // The bytes a member reads as (another member's, when two share a block).
    void ExpectBytes(const std::string& name, const std::vector<uint8_t>& data) {
        for (ExpectedMember& e : expected_)
            if (e.name == name) e.data = data;
    }

    // A member that is found but whose read fails must claim some bytes:
    // a read of 0 bytes has nothing to fail on.
    MalformedArchive Done(bool opens) const {
        for (const ExpectedMember& e : expected_)
            for (const Member& m : Members())
                Require(m.name != e.name || e.outcome != Outcome::ReadFails || !m.data.empty(), what_);
        return {what_, Bytes(), opens, expected_};
    }

private:
    std::string what_;
    std::vector<ExpectedMember> expected_;
};

// What a row's damage does: to its member, or to the whole archive.
enum class RowOutcome {
    Exact,        // every member reads exactly (or as the edit marked them)
    ReadFails,    // the member is found, its reads fail
    NotFound,     // the member's lookup fails
    NoneFound,    // the archive opens, no member is found
    DoesNotOpen,  // the archive does not open
};

using Edit = std::function<void(Damaged& d, const std::string& member)>;

struct Row {
    std::string what;
    std::string member;  // the member the damage is aimed at; empty for the whole archive
    Edit edit;
    RowOutcome outcome;
};

const auto kNoEdit = [](Damaged&, const std::string&) {};

// The rows of one table, each on a fresh archive of `members` made with `options`.
void AddRows(std::vector<MalformedArchive>& out, const std::vector<Row>& rows, const Options& options = Options(),
             const std::vector<Member>& members = BaseMembers()) {
    for (const Row& row : rows) {
        Damaged d(row.what, options, members);
        row.edit(d, row.member);
        switch (row.outcome) {
            case RowOutcome::Exact: break;
            case RowOutcome::ReadFails: d.Mark(row.member, Outcome::ReadFails); break;
            case RowOutcome::NotFound: d.Mark(row.member, Outcome::NotFound); break;
            case RowOutcome::NoneFound:
            case RowOutcome::DoesNotOpen: d.MarkAll(Outcome::NotFound); break;
        }
        out.push_back(d.Done(row.outcome != RowOutcome::DoesNotOpen));
    }
}

// 512 bytes that start like an archive header; its tables then are junk.
std::vector<uint8_t> FakeHeader(uint16_t shift, uint32_t hashEntries, uint32_t hashOffset) {
    return archiveedit::FakeHeader({512, shift, hashOffset, 128, hashEntries, 4});
}

std::vector<uint8_t> UserDataBlock(uint32_t offset) { return archiveedit::UserDataBlock(offset, 512); }

Options WithPrefix(std::vector<uint8_t> prefix) {
    Options o;
    o.prefix = std::move(prefix);
    return o;
}

// An edit that sets one header field.
Edit HeaderWord(uint32_t field, uint32_t value) {
    return [=](Damaged& d, const std::string&) { d.SetHeaderWord(field, value); };
}

// An edit of the member's block entry.
Edit OfBlock(std::function<void(Block&)> edit) {
    return [=](Damaged& d, const std::string& m) { d.EditBlockOf(m, edit); };
}

void AddHeaderRows(std::vector<MalformedArchive>& out) {
    std::vector<Row> rows = {
        {"undamaged", "", kNoEdit, RowOutcome::Exact},
        {"archive-size field 0", "", HeaderWord(0x08, 0), RowOutcome::Exact},
        {"archive-size field far beyond the file", "", HeaderWord(0x08, 0xFFFFFFF0), RowOutcome::Exact},
        {"archive-size field smaller than the header", "", HeaderWord(0x08, 8), RowOutcome::Exact},
        {"header-size field 0 and format version 7", "",
         [](Damaged& d, const std::string&) {
             d.SetHeaderWord(0x04, 0);
             d.SetHeaderHalf(0x0C, 7);
         },
         RowOutcome::Exact},
    };
    for (uint32_t entries : {0u, 3u, 12u, 0x80000001u, 0xFFFFFFFFu})
        rows.push_back({"hash table of " + std::to_string(entries) + " entries (not a power of two)", "",
                        HeaderWord(0x18, entries), RowOutcome::DoesNotOpen});
    const std::vector<Row> more = {
        {"sector shift 16", "", [](Damaged& d, const std::string&) { d.SetHeaderHalf(0x0E, 16); },
         RowOutcome::DoesNotOpen},
        {"hash table offset wrapping past 4 GiB", "", HeaderWord(0x10, 0xFFFFFFF0), RowOutcome::DoesNotOpen},
        {"block table offset 0 (classic tables absent)", "", HeaderWord(0x14, 0), RowOutcome::DoesNotOpen},
        {"the file cut inside the header", "",
         [](Damaged& d, const std::string&) { d.Cut(d.Layout().headerOffset + 24); }, RowOutcome::DoesNotOpen},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    AddRows(out, rows);
}

void AddFakeHeaderRows(std::vector<MalformedArchive>& out) {
    const struct {
        const char* what;
        std::vector<uint8_t> prefix;
        RowOutcome outcome;
    } fakes[] = {
        {"a fake header of sector shift 20 before the real one", FakeHeader(20, 4, 64), RowOutcome::Exact},
        {"a fake header of 6 hash entries before the real one", FakeHeader(3, 6, 64), RowOutcome::Exact},
        {"a fake header with its hash table past the end before the real one", FakeHeader(3, 4, 0x7FFFFFF0),
         RowOutcome::Exact},
        {"a fake header of nothing but 0xFF before the real one",
         [] {
             std::vector<uint8_t> p(512, 0xFF);
             p[0] = 'M', p[1] = 'P', p[2] = 'Q', p[3] = 0x1A;
             return p;
         }(),
         RowOutcome::Exact},
        {"a user-data block pointing past the end before the real header", UserDataBlock(0xFFFFFF00),
         RowOutcome::Exact},
        {"a user-data block pointing at itself before the real header", UserDataBlock(0), RowOutcome::Exact},
        {"a user-data block pointing at an implausible header",
         [] {
             std::vector<uint8_t> p = UserDataBlock(512);
             const std::vector<uint8_t> fake = FakeHeader(30, 4, 64);
             p.insert(p.end(), fake.begin(), fake.end());
             return p;
         }(),
         RowOutcome::Exact},
        {"a user-data block pointing at another user-data block",
         [] {
             std::vector<uint8_t> p = UserDataBlock(512);
             const std::vector<uint8_t> second = UserDataBlock(512);
             p.insert(p.end(), second.begin(), second.end());
             return p;
         }(),
         RowOutcome::Exact},
        // A fake header that passes every check is taken, and its junk
        // tables hold nothing: the first plausible header wins.
        {"a plausible fake header with junk tables before the real one", FakeHeader(3, 4, 64), RowOutcome::NoneFound},
    };
    for (const auto& fake : fakes) AddRows(out, {{fake.what, "", kNoEdit, fake.outcome}}, WithPrefix(fake.prefix));
}

void AddTableRows(std::vector<MalformedArchive>& out) {
    std::vector<Row> rows = {
        // The present half reads; a member whose probe would reach the
        // missing half is not found.
        {"hash table partly past the end of the file", "",
         [](Damaged& d, const std::string&) {
             const uint32_t keep = d.HashEntries() / 2;
             d.MoveTableToEnd(d.Layout().hashTableOffset, keep, 0x10);
             bool someFound = false, someLost = false;
             for (const Member& m : d.Members()) {
                 const uint32_t home = d.HomeSlotOf(m.name), slot = d.HashSlotOf(m.name);
                 const bool reachable = home <= slot && slot < keep;
                 d.Mark(m.name, reachable ? Outcome::Exact : Outcome::NotFound);
                 (reachable ? someFound : someLost) = true;
             }
             Require(someFound && someLost, "hash table partly past the end: pick another split");
         },
         RowOutcome::Exact},
        {"hash table wholly past the end of the file", "",
         [](Damaged& d, const std::string&) { d.SetHeaderWord(0x10, uint32_t(d.Size() - d.Layout().headerOffset + 64)); },
         RowOutcome::DoesNotOpen},
    };
    for (bool moved : {true, false})
        rows.push_back({moved ? "block table partly past the end of the file" : "the file cut inside the block table", "",
                        [moved](Damaged& d, const std::string&) {
                            const uint32_t keep = d.BlockCount() / 2;
                            if (moved) {
                                d.MoveTableToEnd(d.Layout().blockTableOffset, keep, 0x14);
                            } else {
                                Require(d.Layout().blockTableOffset + d.BlockCount() * 16 == d.Size(),
                                        "block table not last");
                                d.Cut(d.Layout().blockTableOffset + keep * 16 + 9);
                            }
                            for (const Member& m : d.Members())
                                d.Mark(m.name, d.BlockIndexOf(m.name) < keep ? Outcome::Exact : Outcome::NotFound);
                        },
                        RowOutcome::Exact});
    rows.push_back({"block table wholly past the end of the file", "",
                    [](Damaged& d, const std::string&) {
                        d.SetHeaderWord(0x14, uint32_t(d.Size() - d.Layout().headerOffset + 4096));
                    },
                    RowOutcome::NoneFound});
    for (uint32_t count : {0x10000000u, 0xFFFFFFFFu})
        rows.push_back({"block count " + std::to_string(count) + ", more than the file can hold", "",
                        HeaderWord(0x1C, count), RowOutcome::Exact});
    AddRows(out, rows);
    // Here the entries behind the real ones are member data, read as junk entries.
    Options tablesFirst;
    tablesFirst.tablesBeforeData = true;
    AddRows(out, {{"block count far beyond the file, tables before the data", "", HeaderWord(0x1C, 0xFFFFFFFF),
                   RowOutcome::Exact}},
            tablesFirst);
    AddRows(out, {
        {"block count 0", "", HeaderWord(0x1C, 0), RowOutcome::NoneFound},
        {"hash entry with block index out of range before the real one", "a.txt",
         [](Damaged& d, const std::string& m) { d.ShadowEntry(m, 0x00ABCDEF); }, RowOutcome::Exact},
        {"hash entry with block index just past the table before the real one", "c.dat",
         [](Damaged& d, const std::string& m) { d.ShadowEntry(m, d.BlockCount()); }, RowOutcome::Exact},
        // Indexes whose complements are small: neither marks the end of a search.
        {"hash entry with block index 0xFFFFFF00 before the real one", "d\\e.txt",
         [](Damaged& d, const std::string& m) { d.ShadowEntry(m, 0xFFFFFF00u); }, RowOutcome::Exact},
        {"hash entry with block index 0xFFFFFFFD before the real one", "dir\\b.bin",
         [](Damaged& d, const std::string& m) { d.ShadowEntry(m, 0xFFFFFFFDu); }, RowOutcome::Exact},
        {"a member's only hash entry with block index out of range", "f.txt",
         [](Damaged& d, const std::string& m) {
             Hash h = d.GetHash(d.HashSlotOf(m));
             h.blockIndex = 0x7FFFFFFF;
             d.SetHash(d.HashSlotOf(m), h);
         },
         RowOutcome::NotFound},
        {"hash entry on a block without the exists flag before the real one", "g.txt",
         [](Damaged& d, const std::string& m) { d.ShadowEntry(m, d.AddBlock({0x20, 16, 16, 0})); }, RowOutcome::Exact},
        {"hash entry on a delete-marked block before the real one", "a.txt",
         [](Damaged& d, const std::string& m) {
             const Block real = d.BlockOf(m);
             d.ShadowEntry(m, d.AddBlock({real.offset, real.storedSize, real.size, real.flags | storm::BLOCK_DELETE_MARKER}));
         },
         RowOutcome::Exact},
        // A localised entry on a block of junk comes first; the neutral one wins.
        {"a localised entry with junk data before the neutral one", "dir\\b.bin",
         [](Damaged& d, const std::string& m) {
             d.ShadowEntry(m, d.AddBlock({0x20, 900, 20000, storm::BLOCK_EXISTS | storm::BLOCK_COMPRESSED}), 0x0409);
         },
         RowOutcome::Exact},
        // No empty entry anywhere: a lookup ends when it is back where it began.
        {"hash table without an empty entry", "",
         [](Damaged& d, const std::string&) {
             for (uint32_t slot = 0; slot < d.HashEntries(); ++slot) {
                 Hash h = d.GetHash(slot);
                 if (h.blockIndex == storm::HASH_SLOT_EMPTY) {
                     h.blockIndex = storm::HASH_SLOT_DELETED;
                     d.SetHash(slot, h);
                 }
             }
         },
         RowOutcome::Exact},
        {"two members' entries on one block", "g.txt",
         [](Damaged& d, const std::string& m) {
             Hash h = d.GetHash(d.HashSlotOf(m));
             h.blockIndex = d.BlockIndexOf("a.txt");
             d.SetHash(d.HashSlotOf(m), h);
             d.ExpectBytes(m, d.Members()[d.Index("a.txt")].data);
         },
         RowOutcome::Exact},
    });
}

void AddBlockRows(std::vector<MalformedArchive>& out) {
    AddRows(out, {
        {"block starting past the end of the file", "a.txt",
         [](Damaged& d, const std::string& m) {
             const uint32_t past = uint32_t(d.Size() + 100);
             d.EditBlockOf(m, [past](Block& b) { b.offset = past; });
         },
         RowOutcome::NotFound},
        {"block running past the end of the file", "dir\\b.bin", OfBlock([](Block& b) { b.storedSize = 0xFFFFFF00; }),
         RowOutcome::NotFound},
        {"block offset wrapping with its stored size", "c.dat", OfBlock([](Block& b) { b.offset = 0xFFFFFFF0; }),
         RowOutcome::NotFound},
        {"zero-length member whose block lies far past the end", "empty",
         OfBlock([](Block& b) {
             b.offset = 0x7FFFFFF0;
             b.storedSize = 0x1000;
         }),
         RowOutcome::Exact},
        {"member claiming 4 GiB less one in a small file", "a.txt", OfBlock([](Block& b) { b.size = 0xFFFFFFFF; }),
         RowOutcome::ReadFails},
        {"single unit claiming 64 MiB", "f.txt", OfBlock([](Block& b) { b.size = 64u << 20; }), RowOutcome::ReadFails},
        {"patch member", "a.txt", OfBlock([](Block& b) { b.flags |= storm::BLOCK_PATCH; }), RowOutcome::ReadFails},
        {"block without the exists flag", "g.txt", OfBlock([](Block& b) { b.flags &= ~storm::BLOCK_EXISTS; }),
         RowOutcome::NotFound},
        {"stored member claimed to be compressed", "c.dat", OfBlock([](Block& b) { b.flags |= storm::BLOCK_COMPRESSED; }),
         RowOutcome::ReadFails},
    });
    for (uint8_t method : {uint8_t(0x01), uint8_t(0x10), uint8_t(0x12), uint8_t(0x40), uint8_t(0x22)}) {
        Member m = MakeMember("m.bin", TestBytes(kMemberBytes, 9, true), Packing::MethodByte);
        m.methodByte = method;
        std::vector<Member> members = BaseMembers();
        members.push_back(m);
        char what[64];
        std::snprintf(what, sizeof what, "sectors of method byte 0x%02X, which we lack", method);
        AddRows(out, {{what, "m.bin", kNoEdit, RowOutcome::ReadFails}}, Options(), members);
    }
}

// An edit that sets word `word` of the member's sector table to what
// `value` makes of the table.
Edit SectorWord(size_t word, std::function<uint32_t(const Damaged&, const std::string&)> value) {
    return [=](Damaged& d, const std::string& m) { d.SetSectorOffset(m, word, value(d, m)); };
}

void AddSectorTableRows(std::vector<MalformedArchive>& out) {
    using D = const Damaged&;
    using N = const std::string&;
    AddRows(out, {
        {"sector offsets out of order", "a.txt", SectorWord(1, [](D d, N n) { return d.SectorOffset(n, 2); }),
         RowOutcome::ReadFails},
        {"sector offsets out of order (imploded)", "dir\\b.bin",
         SectorWord(2, [](D d, N n) { return d.SectorOffset(n, 1) - 1; }), RowOutcome::ReadFails},
        {"first sector overlapping the sector table", "a.txt", SectorWord(0, [](D, N) { return uint32_t(4); }),
         RowOutcome::ReadFails},
        {"sector offsets overlapping: sector 1 of one byte, sector 2 inside it", "g.txt",
         SectorWord(2, [](D d, N n) { return d.SectorOffset(n, 1) + 1; }), RowOutcome::ReadFails},
        {"two sector offsets equal: an empty sector", "a.txt",
         SectorWord(2, [](D d, N n) { return d.SectorOffset(n, 1); }), RowOutcome::ReadFails},
        {"last sector offset past the member", "a.txt", SectorWord(4, [](D d, N n) { return d.SectorOffset(n, 4) + 1; }),
         RowOutcome::ReadFails},
        {"last sector offset far past the file", "dir\\b.bin", SectorWord(4, [](D, N) { return uint32_t(0xFFFFFFF0); }),
         RowOutcome::ReadFails},
        {"a sector offset of 4 GiB less one", "g.txt", SectorWord(3, [](D, N) { return uint32_t(0xFFFFFFFF); }),
         RowOutcome::ReadFails},
        {"last sector offset one short: the last piece cut", "a.txt",
         SectorWord(4, [](D d, N n) { return d.SectorOffset(n, 4) - 1; }), RowOutcome::ReadFails},
        {"sector table of zeros", "a.txt",
         [](Damaged& d, const std::string& m) {
             for (size_t w = 0; w <= 4; ++w) d.SetSectorOffset(m, w, 0);
         },
         RowOutcome::ReadFails},
        {"sector table larger than the member's stored bytes", "a.txt", OfBlock([](Block& b) { b.storedSize = 12; }),
         RowOutcome::ReadFails},
    });
}

// A sector piece: the method byte, then `stream`.
std::vector<uint8_t> Piece(uint8_t method, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> piece(1 + stream.size());
    piece[0] = method;
    std::copy(stream.begin(), stream.end(), piece.begin() + 1);
    return piece;
}

// An edit that puts `piece` in place of sector `i` of the member.
Edit PieceOf(size_t i, std::function<std::vector<uint8_t>(const Damaged&, const std::string&)> piece) {
    return [=](Damaged& d, const std::string& m) { d.ReplacePiece(m, i, piece(d, m)); };
}

void AddDecodeRows(std::vector<MalformedArchive>& out) {
    using D = const Damaged&;
    using N = const std::string&;
    std::vector<Row> rows;
    // The claimed size moved by one: the last sector (or the single unit)
    // decodes to one byte more or fewer than it holds.
    const struct {
        const char* name;
        int change;
    } sizes[] = {{"a.txt", -1}, {"a.txt", +1}, {"dir\\b.bin", -1}, {"g.txt", +1},
                 {"f.txt", -1}, {"f.txt", +1}, {"d\\e.txt", -1}};
    for (const auto& s : sizes) {
        const int change = s.change;
        rows.push_back({std::string("compressed ") + s.name + " decoding to " + (change < 0 ? "more" : "fewer") +
                            " bytes than its size",
                        s.name, OfBlock([change](Block& b) { b.size = uint32_t(int64_t(b.size) + change); }),
                        RowOutcome::ReadFails});
    }
    // A middle sector whose stream is whole and sound but of the wrong length.
    for (size_t length : {size_t(kSectorBytes - 1), size_t(kSectorBytes + 1), size_t(0)})
        rows.push_back({"middle sector inflating to " + std::to_string(length) + " bytes", "a.txt",
                        PieceOf(1,
                                [length](D, N) {
                                    const std::vector<uint8_t> content(length, 'x');
                                    return Piece(storm::METHOD_ZLIB, mpqwriter::Deflate(content.data(), content.size()));
                                }),
                        RowOutcome::ReadFails});
    const std::vector<Row> more = {
        // A sound deflate stream of the sector's own bytes whose Adler-32,
        // its last four bytes, is one off.
        {"zlib sector with a wrong Adler-32", "a.txt",
         PieceOf(1,
                 [](D d, N n) {
                     const std::vector<uint8_t>& data = d.Members()[d.Index(n)].data;
                     std::vector<uint8_t> piece =
                         Piece(storm::METHOD_ZLIB, mpqwriter::Deflate(data.data() + kSectorBytes, kSectorBytes));
                     piece.back() ^= 0x01;
                     return piece;
                 }),
         RowOutcome::ReadFails},
        {"damaged deflate data", "a.txt",
         PieceOf(2,
                 [](D d, N n) {
                     std::vector<uint8_t> piece(d.PieceLength(n, 2), 0x5A);
                     piece[0] = storm::METHOD_ZLIB;
                     return piece;
                 }),
         RowOutcome::ReadFails},
        {"implode stream that never ends: literals until the input runs out", "dir\\b.bin",
         PieceOf(1, [](D d, N n) { return EndlessImplodeStream(d.PieceLength(n, 1), false); }), RowOutcome::ReadFails},
        {"implode stream that never ends: copies past the sector", "dir\\b.bin",
         PieceOf(1, [](D d, N n) { return EndlessImplodeStream(d.PieceLength(n, 1), true); }), RowOutcome::ReadFails},
        {"implode stream (method byte) that never ends", "g.txt",
         PieceOf(0, [](D d, N n) { return Piece(storm::METHOD_IMPLODE, EndlessImplodeStream(d.PieceLength(n, 0) - 1, true)); }),
         RowOutcome::ReadFails},
        {"implode stream copying from before its start", "dir\\b.bin",
         PieceOf(0,
                 [](D, N) {
                     std::vector<uint8_t> stream;
                     BitWriter bits(stream);
                     bits.Put(0, 8);
                     bits.Put(6, 8);
                     bits.Put(1, 1);  // a copy first: nothing is there to copy
                     bits.Put(3, 2);  // length 3
                     bits.Put(3, 2);  // distance high bits 0
                     bits.Put(0, 6);
                     bits.Flush();
                     return stream;
                 }),
         RowOutcome::ReadFails},
        {"implode stream with dictionary bits 7", "dir\\b.bin",
         PieceOf(0, [](D, N) { return std::vector<uint8_t>{0x00, 0x07, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}; }),
         RowOutcome::ReadFails},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    AddRows(out, rows);
}

// bzip2 members, sectored and single unit, for the rows below.
std::vector<Member> Bzip2Members() {
    std::vector<Member> m;
    m.push_back(MakeMember("bz.txt", TestBytes(kMemberBytes, 11, true), Packing::Bzip2));
    m.push_back(MakeMember("bzu.txt", TestBytes(kMemberBytes, 12, true), Packing::Bzip2));
    m.back().singleUnit = true;
    m.push_back(MakeMember("bzi.txt", TestBytes(kMemberBytes, 13, true), Packing::ImplodeThenBzip2));
    m.push_back(MakeMember("h.txt", TestBytes(2000, 7, true), Packing::Zlib));
    return m;
}

// A sector holding the method byte 0x10 and the bzip2 stream of `content`.
std::vector<uint8_t> Bzip2Piece(const std::vector<uint8_t>& content) {
    return Piece(storm::METHOD_BZIP2, mpqwriter::Bzip2(content.data(), content.size()));
}

// Sector 1 of the member, as the writer made it (bzip2 alone, or after
// implode), spoilt by `spoil`.
Edit SpoiltBzip2Sector(bool imploded, std::function<void(std::vector<uint8_t>&)> spoil) {
    return PieceOf(1, [=](const Damaged& d, const std::string& n) {
        const std::vector<uint8_t>& data = d.Members()[d.Index(n)].data;
        std::vector<uint8_t> piece;
        if (imploded) {
            piece = Bzip2Piece(mpqwriter::Implode(data.data() + kSectorBytes, kSectorBytes, false, 6));
            piece[0] = storm::METHOD_BZIP2 | storm::METHOD_IMPLODE;
        } else {
            piece = Bzip2Piece({data.begin() + kSectorBytes, data.begin() + 2 * kSectorBytes});
        }
        spoil(piece);
        return piece;
    });
}

void AddBzip2Rows(std::vector<MalformedArchive>& out) {
    const std::string sectored = "bz.txt", unit = "bzu.txt";
    // The stream's bytes from the method byte on: 'B' 'Z' 'h' digit, then
    // the first block's 48-bit magic and its 32-bit CRC.
    std::vector<Row> rows = {
        {"bzip2 stream cut in half", sectored,
         SpoiltBzip2Sector(false, [](std::vector<uint8_t>& p) { p.resize(p.size() / 2); }), RowOutcome::ReadFails},
        {"bzip2 block-size digit 0", sectored, SpoiltBzip2Sector(false, [](std::vector<uint8_t>& p) { p[4] = '0'; }),
         RowOutcome::ReadFails},
        {"bzip2 block-size digit A", sectored, SpoiltBzip2Sector(false, [](std::vector<uint8_t>& p) { p[4] = 'A'; }),
         RowOutcome::ReadFails},
        {"bzip2 header BZ0 in place of BZh", sectored,
         SpoiltBzip2Sector(false, [](std::vector<uint8_t>& p) { p[3] = '0'; }), RowOutcome::ReadFails},
        {"bzip2 block CRC wrong", sectored, SpoiltBzip2Sector(false, [](std::vector<uint8_t>& p) { p[11] ^= 0x01; }),
         RowOutcome::ReadFails},
        // The implode stream behind bzip2 sound, bzip2's own checks not: the
        // block's CRC, and the end of the stream (its last bytes, which
        // follow every byte of the implode stream, made zeros).
        {"implode then bzip2: block CRC wrong", "bzi.txt",
         SpoiltBzip2Sector(true, [](std::vector<uint8_t>& p) { p[11] ^= 0x01; }), RowOutcome::ReadFails},
        {"implode then bzip2: stream end cut", "bzi.txt",
         SpoiltBzip2Sector(true, [](std::vector<uint8_t>& p) { p.resize(p.size() - 6); }), RowOutcome::ReadFails},
    };
    // Whole, sound streams of the wrong length in a middle sector; the last
    // one a bzip2 bomb that the sector's size stops.
    for (size_t length : {size_t(kSectorBytes + 1), size_t(kSectorBytes - 1), size_t(1), size_t(64) << 20})
        rows.push_back({"middle bzip2 sector decoding to " + std::to_string(length) + " bytes", sectored,
                        PieceOf(1, [length](const Damaged&, const std::string&) {
                            return Bzip2Piece(std::vector<uint8_t>(length, 'x'));
                        }),
                        RowOutcome::ReadFails});
    // The single unit: a claim one byte off either way, and its stream cut.
    for (int change : {-1, +1})
        rows.push_back({std::string("bzip2 single unit decoding to ") + (change < 0 ? "more" : "fewer") +
                            " bytes than its size",
                        unit, OfBlock([change](Block& b) { b.size = uint32_t(int64_t(b.size) + change); }),
                        RowOutcome::ReadFails});
    rows.push_back({"bzip2 single unit cut to half its stored bytes", unit, OfBlock([](Block& b) { b.storedSize /= 2; }),
                    RowOutcome::ReadFails});
    AddRows(out, rows, Options(), Bzip2Members());
}

// The key of an encrypted member comes from its bare name; under any other
// name its (compressed) data decrypts to junk that must not read as good.
// A stored encrypted member has nothing to check the key against and is
// left out here.
void AddWrongKeyRows(std::vector<MalformedArchive>& out) {
    const struct {
        const char* name;
        const char* alias;
    } aliases[] = {{"d\\e.txt", "other\\y.txt"}, {"h.txt", "z.txt"}, {"d\\e.txt", "E.TXT.bak"}};
    for (const auto& a : aliases) {
        const std::string alias = a.alias;
        AddRows(out, {{std::string("encrypted ") + a.name + " found only under " + a.alias, a.name,
                       [alias](Damaged& d, const std::string& m) {
                           const uint32_t slot = d.HashSlotOf(m);
                           Hash entry = d.GetHash(slot);
                           Hash deleted = entry;
                           deleted.blockIndex = storm::HASH_SLOT_DELETED;
                           d.SetHash(slot, deleted);
                           entry.nameA = storm::HashName(alias.c_str(), storm::HASH_NAME_A);
                           entry.nameB = storm::HashName(alias.c_str(), storm::HASH_NAME_B);
                           d.SetHash(d.FreeSlotFrom(d.HomeSlotOf(alias)), entry);
                           d.Expect(alias, Outcome::ReadFails);
                       },
                       RowOutcome::NotFound}});
    }
}

}  // namespace

std::vector<MalformedArchive> MalformedArchives() {
    std::vector<MalformedArchive> rows;
    AddHeaderRows(rows);
    AddFakeHeaderRows(rows);
    AddTableRows(rows);
    AddBlockRows(rows);
    AddSectorTableRows(rows);
    AddDecodeRows(rows);
    AddBzip2Rows(rows);
    AddWrongKeyRows(rows);
    return rows;
}

}  // namespace reliability
