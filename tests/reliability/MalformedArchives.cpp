// The malformed-archive table (see MalformedArchives.h). Every row starts
// from an archive our writer made and damages it in one way, through the
// writer's layout: header fields, entries of the (encrypted) hash and block
// tables, sector tables and the compressed pieces themselves.
#include "tests/reliability/MalformedArchives.h"

#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"
#include "tests/support/TestSupport.h"
#include "tools/MpqWriter.h"

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>

namespace reliability {
namespace {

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

struct Block {
    uint32_t offset, storedSize, size, flags;
};
struct Hash {
    uint32_t nameA, nameB, localeAndPlatform, blockIndex;
};

void Require(bool holds, const std::string& what) {
    if (!holds) throw std::logic_error("malformed archive table: " + what);
}

// Packs bits least significant first, as an implode stream holds them.
class BitWriter {
public:
    void Put(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(1u << (used_ % 8));
            ++used_;
        }
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    unsigned used_ = 0;
};

}  // namespace

std::vector<uint8_t> EndlessImplodeStream(size_t length, bool copies) {
    BitWriter bits;
    bits.Put(0, 8);  // raw literals
    bits.Put(6, 8);  // 6 dictionary bits
    bits.Put(0, 1);
    bits.Put('A', 8);
    while (bits.Bytes().size() + 3 < length) {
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
    return bits.Bytes();
}

namespace {

// An archive from the writer, damaged by the calls made on it, with each
// member's expected outcome (Exact until marked otherwise).
class Damaged {
public:
    explicit Damaged(std::string what, Options options = Options(), std::vector<Member> members = BaseMembers())
        : what_(std::move(what)), members_(std::move(members)) {
        bytes_ = mpqwriter::BuildArchive(members_, options, &layout_);
        Require(!bytes_.empty(), what_ + ": the writer made nothing");
        for (const Member& m : members_) expected_.push_back({m.name, Outcome::Exact, m.data});
        expected_.push_back({kNeverHeld, Outcome::NotFound, {}});
    }

    // Header fields, counted from the archive header.
    uint32_t HeaderWord(uint32_t field) const { return Word(layout_.headerOffset + field); }
    void SetHeaderWord(uint32_t field, uint32_t value) { SetWord(layout_.headerOffset + field, value); }
    void SetHeaderHalf(uint32_t field, uint16_t value) {
        bytes_.at(size_t(layout_.headerOffset + field)) = uint8_t(value);
        bytes_.at(size_t(layout_.headerOffset + field + 1)) = uint8_t(value >> 8);
    }

    size_t Index(const std::string& name) const {
        for (size_t i = 0; i < members_.size(); ++i)
            if (members_[i].name == name) return i;
        Require(false, what_ + ": no member " + name);
        return 0;
    }
    uint32_t BlockCount() const { return HeaderWord(0x1C); }
    uint32_t HashEntries() const { return layout_.hashTableEntries; }
    uint32_t BlockIndexOf(const std::string& name) const { return layout_.blockIndexes[Index(name)]; }
    uint32_t HashSlotOf(const std::string& name) const { return layout_.hashSlots[Index(name)]; }
    uint32_t HomeSlotOf(const std::string& name) const {
        return storm::HashName(name.c_str(), storm::HASH_TABLE_INDEX) & (HashEntries() - 1);
    }

    Block GetBlock(uint32_t index) const {
        const std::vector<uint8_t> table = Table(layout_.blockTableOffset, BlockCount(), BlockKey());
        const uint8_t* p = &table.at(size_t(index) * 16);
        return {storm::LoadWord(p), storm::LoadWord(p + 4), storm::LoadWord(p + 8), storm::LoadWord(p + 12)};
    }
    void SetBlock(uint32_t index, const Block& block) {
        std::vector<uint8_t> table = Table(layout_.blockTableOffset, BlockCount(), BlockKey());
        const uint32_t words[4] = {block.offset, block.storedSize, block.size, block.flags};
        for (int i = 0; i < 4; ++i) PutWord(&table.at(size_t(index) * 16 + 4 * i), words[i]);
        PutTable(layout_.blockTableOffset, table, BlockKey());
    }
    Block BlockOf(const std::string& name) const { return GetBlock(BlockIndexOf(name)); }
    void SetBlockOf(const std::string& name, const Block& block) { SetBlock(BlockIndexOf(name), block); }

    // Appends a block entry; the block table must be the archive's last piece.
    uint32_t AddBlock(const Block& block) {
        const uint32_t count = BlockCount();
        Require(layout_.blockTableOffset + uint64_t(count) * 16 == bytes_.size(), what_ + ": block table not last");
        std::vector<uint8_t> table = Table(layout_.blockTableOffset, count, BlockKey());
        table.resize(table.size() + 16);
        const uint32_t words[4] = {block.offset, block.storedSize, block.size, block.flags};
        for (int i = 0; i < 4; ++i) PutWord(&table[size_t(count) * 16 + 4 * i], words[i]);
        bytes_.resize(bytes_.size() + 16);
        PutTable(layout_.blockTableOffset, table, BlockKey());
        SetHeaderWord(0x1C, count + 1);
        return count;
    }

    Hash GetHash(uint32_t slot) const {
        const std::vector<uint8_t> table = Table(layout_.hashTableOffset, HashEntries(), HashKey());
        const uint8_t* p = &table.at(size_t(slot) * 16);
        return {storm::LoadWord(p), storm::LoadWord(p + 4), storm::LoadWord(p + 8), storm::LoadWord(p + 12)};
    }
    void SetHash(uint32_t slot, const Hash& hash) {
        std::vector<uint8_t> table = Table(layout_.hashTableOffset, HashEntries(), HashKey());
        const uint32_t words[4] = {hash.nameA, hash.nameB, hash.localeAndPlatform, hash.blockIndex};
        for (int i = 0; i < 4; ++i) PutWord(&table.at(size_t(slot) * 16 + 4 * i), words[i]);
        PutTable(layout_.hashTableOffset, table, HashKey());
    }
    // The first slot from `from` on (wrapping) that is empty.
    uint32_t FreeSlotFrom(uint32_t from) const {
        for (uint32_t step = 0; step < HashEntries(); ++step) {
            const uint32_t slot = (from + step) & (HashEntries() - 1);
            if (GetHash(slot).blockIndex == storm::HASH_SLOT_EMPTY) return slot;
        }
        Require(false, what_ + ": hash table full");
        return 0;
    }
    // Puts an entry with `name`'s checks and `blockIndex` where its real
    // entry stood, on its probe path, and moves the real one to the first
    // free slot behind it: a lookup meets the shadow first.
    void ShadowEntry(const std::string& name, uint32_t blockIndex, uint32_t localeAndPlatform = 0) {
        const uint32_t slot = HashSlotOf(name);
        const Hash real = GetHash(slot);
        SetHash(FreeSlotFrom(slot + 1), real);
        Hash shadow = real;
        shadow.blockIndex = blockIndex;
        shadow.localeAndPlatform = localeAndPlatform;
        SetHash(slot, shadow);
    }

    // Copies the first `keep` entries of a table (as stored) to the end of
    // the file and points the header there: the rest lies past the end.
    void MoveTableToEnd(uint64_t tableOffset, uint32_t keep, uint32_t field) {
        const uint64_t at = bytes_.size();
        bytes_.insert(bytes_.end(), bytes_.begin() + long(tableOffset), bytes_.begin() + long(tableOffset + keep * 16));
        SetHeaderWord(field, uint32_t(at - layout_.headerOffset));
    }

    // Word `i` of a plain member's sector table.
    uint32_t SectorOffset(const std::string& name, size_t i) const {
        return layout_.sectorTables.at(Index(name)).at(i);
    }
    void SetSectorOffset(const std::string& name, size_t i, uint32_t value) {
        Require(!members_[Index(name)].encrypted, what_ + ": sector table of an encrypted member");
        SetWord(layout_.memberOffsets[Index(name)] + 4 * i, value);
    }
    // Overwrites sector `i`'s stored piece (plain members), padding with zeros.
    void ReplacePiece(const std::string& name, size_t i, std::vector<uint8_t> piece) {
        const uint32_t start = SectorOffset(name, i);
        const uint32_t length = SectorOffset(name, i + 1) - start;
        Require(piece.size() <= length, what_ + ": replacement longer than the piece");
        Require(length < kSectorBytes, what_ + ": the piece is not compressed");
        piece.resize(length, 0);
        for (size_t k = 0; k < piece.size(); ++k) bytes_.at(size_t(layout_.memberOffsets[Index(name)] + start + k)) = piece[k];
    }
    uint32_t PieceLength(const std::string& name, size_t i) const {
        return SectorOffset(name, i + 1) - SectorOffset(name, i);
    }

    void Cut(uint64_t size) { bytes_.resize(size_t(size)); }
    void Prepend(const std::vector<uint8_t>& bytes) { bytes_.insert(bytes_.begin(), bytes.begin(), bytes.end()); }
    size_t Size() const { return bytes_.size(); }
    const mpqwriter::Layout& Layout() const { return layout_; }

    void Mark(const std::string& name, Outcome outcome) {
        for (ExpectedMember& e : expected_)
            if (e.name == name) e.outcome = outcome;
    }
    void MarkAll(Outcome outcome) {
        for (ExpectedMember& e : expected_) e.outcome = outcome;
    }
    // A member that is found but whose read fails must claim some bytes:
    // a read of 0 bytes has nothing to fail on.
    MalformedArchive Done(bool opens) const {
        for (const ExpectedMember& e : expected_)
            Require(e.outcome != Outcome::ReadFails || !members_[Index(e.name)].data.empty(), what_);
        return {what_, bytes_, opens, expected_};
    }

private:
    static uint32_t BlockKey() { return storm::HashName("(block table)", storm::HASH_FILE_KEY); }
    static uint32_t HashKey() { return storm::HashName("(hash table)", storm::HASH_FILE_KEY); }
    static void PutWord(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
    uint32_t Word(uint64_t at) const { return storm::LoadWord(&bytes_.at(size_t(at))); }
    void SetWord(uint64_t at, uint32_t value) {
        Require(at + 4 <= bytes_.size(), what_ + ": word past the end");
        PutWord(&bytes_[size_t(at)], value);
    }
    // A whole table, decrypted.
    std::vector<uint8_t> Table(uint64_t offset, uint32_t entries, uint32_t key) const {
        Require(offset + uint64_t(entries) * 16 <= bytes_.size(), what_ + ": table past the end");
        std::vector<uint8_t> table(bytes_.begin() + long(offset), bytes_.begin() + long(offset + entries * 16));
        storm::DecryptBytes(table.data(), table.size(), key);
        return table;
    }
    void PutTable(uint64_t offset, std::vector<uint8_t> table, uint32_t key) {
        storm::EncryptBytes(table.data(), table.size(), key);
        for (size_t i = 0; i < table.size(); ++i) bytes_.at(size_t(offset + i)) = table[i];
    }

    std::string what_;
    std::vector<Member> members_;
    std::vector<uint8_t> bytes_;
    mpqwriter::Layout layout_;
    std::vector<ExpectedMember> expected_;
};

void PutWordAt(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = uint8_t(value >> (8 * i));
}

// 512 bytes that start like an archive header; `plausible` says whether
// its fields pass the header checks (its tables then are junk).
std::vector<uint8_t> FakeHeader(uint16_t shift, uint32_t hashEntries, uint32_t hashOffset) {
    std::vector<uint8_t> p(512, 0);
    p[0] = 'M', p[1] = 'P', p[2] = 'Q', p[3] = 0x1A;
    PutWordAt(p, 0x04, 32);
    PutWordAt(p, 0x08, 512);
    p[0x0E] = uint8_t(shift), p[0x0F] = uint8_t(shift >> 8);
    PutWordAt(p, 0x10, hashOffset);
    PutWordAt(p, 0x14, 128);
    PutWordAt(p, 0x18, hashEntries);
    PutWordAt(p, 0x1C, 4);
    return p;
}

// 512 bytes of a user-data block whose archive header would lie `offset`
// bytes from its start.
std::vector<uint8_t> UserDataBlock(uint32_t offset) {
    std::vector<uint8_t> p(512, 0);
    p[0] = 'M', p[1] = 'P', p[2] = 'Q', p[3] = 0x1B;
    PutWordAt(p, 0x04, 512);
    PutWordAt(p, 0x08, offset);
    return p;
}

Options WithPrefix(std::vector<uint8_t> prefix) {
    Options o;
    o.prefix = std::move(prefix);
    return o;
}

void AddHeaderRows(std::vector<MalformedArchive>& rows) {
    rows.push_back(Damaged("undamaged").Done(true));
    {
        Damaged d("archive-size field 0");
        d.SetHeaderWord(0x08, 0);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("archive-size field far beyond the file");
        d.SetHeaderWord(0x08, 0xFFFFFFF0);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("archive-size field smaller than the header");
        d.SetHeaderWord(0x08, 8);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("header-size field 0 and format version 7");
        d.SetHeaderWord(0x04, 0);
        d.SetHeaderHalf(0x0C, 7);
        rows.push_back(d.Done(true));
    }
    for (uint32_t entries : {0u, 3u, 12u, 0x80000001u, 0xFFFFFFFFu}) {
        Damaged d("hash table of " + std::to_string(entries) + " entries (not a power of two)");
        d.SetHeaderWord(0x18, entries);
        d.MarkAll(Outcome::NotFound);
        rows.push_back(d.Done(false));
    }
    {
        Damaged d("sector shift 16");
        d.SetHeaderHalf(0x0E, 16);
        d.MarkAll(Outcome::NotFound);
        rows.push_back(d.Done(false));
    }
    {
        Damaged d("hash table offset wrapping past 4 GiB");
        d.SetHeaderWord(0x10, 0xFFFFFFF0);
        d.MarkAll(Outcome::NotFound);
        rows.push_back(d.Done(false));
    }
    {
        Damaged d("block table offset 0 (classic tables absent)");
        d.SetHeaderWord(0x14, 0);
        d.MarkAll(Outcome::NotFound);
        rows.push_back(d.Done(false));
    }
    {
        Damaged d("the file cut inside the header");
        d.Cut(d.Layout().headerOffset + 24);
        d.MarkAll(Outcome::NotFound);
        rows.push_back(d.Done(false));
    }
}

void AddFakeHeaderRows(std::vector<MalformedArchive>& rows) {
    const struct {
        const char* what;
        std::vector<uint8_t> prefix;
    } fakes[] = {
        {"a fake header of sector shift 20 before the real one", FakeHeader(20, 4, 64)},
        {"a fake header of 6 hash entries before the real one", FakeHeader(3, 6, 64)},
        {"a fake header with its hash table past the end before the real one", FakeHeader(3, 4, 0x7FFFFFF0)},
        {"a fake header of nothing but 0xFF before the real one",
         [] {
             std::vector<uint8_t> p(512, 0xFF);
             p[0] = 'M', p[1] = 'P', p[2] = 'Q', p[3] = 0x1A;
             return p;
         }()},
        {"a user-data block pointing past the end before the real header", UserDataBlock(0xFFFFFF00)},
        {"a user-data block pointing at itself before the real header", UserDataBlock(0)},
        {"a user-data block pointing at an implausible header",
         [] {
             std::vector<uint8_t> p = UserDataBlock(512);
             const std::vector<uint8_t> fake = FakeHeader(30, 4, 64);
             p.insert(p.end(), fake.begin(), fake.end());
             return p;
         }()},
        {"a user-data block pointing at another user-data block",
         [] {
             std::vector<uint8_t> p = UserDataBlock(512);
             const std::vector<uint8_t> second = UserDataBlock(512);
             p.insert(p.end(), second.begin(), second.end());
             return p;
         }()},
    };
    for (const auto& fake : fakes) rows.push_back(Damaged(fake.what, WithPrefix(fake.prefix)).Done(true));

    // A fake header that passes every check is taken, and its junk tables
    // hold nothing: the first plausible header wins.
    Damaged d("a plausible fake header with junk tables before the real one", WithPrefix(FakeHeader(3, 4, 64)));
    d.MarkAll(Outcome::NotFound);
    rows.push_back(d.Done(true));
}

void AddTableRows(std::vector<MalformedArchive>& rows) {
    {
        // The present half reads; a member whose probe would reach the
        // missing half is not found.
        Damaged d("hash table partly past the end of the file");
        const uint32_t keep = d.HashEntries() / 2;
        d.MoveTableToEnd(d.Layout().hashTableOffset, keep, 0x10);
        bool someFound = false, someLost = false;
        for (const Member& m : BaseMembers()) {
            const uint32_t home = d.HomeSlotOf(m.name), slot = d.HashSlotOf(m.name);
            const bool reachable = home <= slot && slot < keep;
            d.Mark(m.name, reachable ? Outcome::Exact : Outcome::NotFound);
            (reachable ? someFound : someLost) = true;
        }
        Require(someFound && someLost, "hash table partly past the end: pick another split");
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("hash table wholly past the end of the file");
        d.SetHeaderWord(0x10, uint32_t(d.Size() - d.Layout().headerOffset + 64));
        d.MarkAll(Outcome::NotFound);
        rows.push_back(d.Done(false));
    }
    for (bool moved : {true, false}) {
        Damaged d(moved ? "block table partly past the end of the file" : "the file cut inside the block table");
        const uint32_t keep = d.BlockCount() / 2;
        if (moved) {
            d.MoveTableToEnd(d.Layout().blockTableOffset, keep, 0x14);
        } else {
            Require(d.Layout().blockTableOffset + d.BlockCount() * 16 == d.Size(), "block table not last");
            d.Cut(d.Layout().blockTableOffset + keep * 16 + 9);
        }
        for (const Member& m : BaseMembers())
            d.Mark(m.name, d.BlockIndexOf(m.name) < keep ? Outcome::Exact : Outcome::NotFound);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("block table wholly past the end of the file");
        d.SetHeaderWord(0x14, uint32_t(d.Size() - d.Layout().headerOffset + 4096));
        d.MarkAll(Outcome::NotFound);
        rows.push_back(d.Done(true));
    }
    for (uint32_t count : {0x10000000u, 0xFFFFFFFFu}) {
        Damaged d("block count " + std::to_string(count) + ", more than the file can hold");
        d.SetHeaderWord(0x1C, count);
        rows.push_back(d.Done(true));
    }
    {
        // Here the entries behind the real ones are member data, read as junk entries.
        Options o;
        o.tablesBeforeData = true;
        Damaged d("block count far beyond the file, tables before the data", o);
        d.SetHeaderWord(0x1C, 0xFFFFFFFF);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("block count 0");
        d.SetHeaderWord(0x1C, 0);
        d.MarkAll(Outcome::NotFound);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("hash entry with block index out of range before the real one");
        d.ShadowEntry("a.txt", 0x00ABCDEF);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("hash entry with block index just past the table before the real one");
        d.ShadowEntry("c.dat", d.BlockCount());
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("a member's only hash entry with block index out of range");
        Hash h = d.GetHash(d.HashSlotOf("f.txt"));
        h.blockIndex = 0x7FFFFFFF;
        d.SetHash(d.HashSlotOf("f.txt"), h);
        d.Mark("f.txt", Outcome::NotFound);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("hash entry on a block without the exists flag before the real one");
        const uint32_t dead = d.AddBlock({0x20, 16, 16, 0});
        d.ShadowEntry("g.txt", dead);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("hash entry on a delete-marked block before the real one");
        const Block real = d.BlockOf("a.txt");
        const uint32_t deleted = d.AddBlock({real.offset, real.storedSize, real.size,
                                             real.flags | storm::BLOCK_DELETE_MARKER});
        d.ShadowEntry("a.txt", deleted);
        rows.push_back(d.Done(true));
    }
    {
        // A localised entry on a block of junk comes first; the neutral one wins.
        Damaged d("a localised entry with junk data before the neutral one");
        const uint32_t junk = d.AddBlock({0x20, 900, 20000, storm::BLOCK_EXISTS | storm::BLOCK_COMPRESSED});
        d.ShadowEntry("dir\\b.bin", junk, 0x0409);
        rows.push_back(d.Done(true));
    }
    {
        // No empty entry anywhere: a lookup ends when it is back where it began.
        Damaged d("hash table without an empty entry");
        for (uint32_t slot = 0; slot < d.HashEntries(); ++slot) {
            Hash h = d.GetHash(slot);
            if (h.blockIndex == storm::HASH_SLOT_EMPTY) {
                h.blockIndex = storm::HASH_SLOT_DELETED;
                d.SetHash(slot, h);
            }
        }
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("two members' entries on one block");
        Hash h = d.GetHash(d.HashSlotOf("g.txt"));
        h.blockIndex = d.BlockIndexOf("a.txt");
        d.SetHash(d.HashSlotOf("g.txt"), h);
        rows.push_back(d.Done(true));
        rows.back().members[d.Index("g.txt")].data = BaseMembers()[d.Index("a.txt")].data;
    }
}

void AddBlockRows(std::vector<MalformedArchive>& rows) {
    {
        Damaged d("block starting past the end of the file");
        Block b = d.BlockOf("a.txt");
        b.offset = uint32_t(d.Size() + 100);
        d.SetBlockOf("a.txt", b);
        d.Mark("a.txt", Outcome::NotFound);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("block running past the end of the file");
        Block b = d.BlockOf("dir\\b.bin");
        b.storedSize = 0xFFFFFF00;
        d.SetBlockOf("dir\\b.bin", b);
        d.Mark("dir\\b.bin", Outcome::NotFound);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("block offset wrapping with its stored size");
        Block b = d.BlockOf("c.dat");
        b.offset = 0xFFFFFFF0;
        d.SetBlockOf("c.dat", b);
        d.Mark("c.dat", Outcome::NotFound);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("zero-length member whose block lies far past the end");
        Block b = d.BlockOf("empty");
        b.offset = 0x7FFFFFF0;
        b.storedSize = 0x1000;
        d.SetBlockOf("empty", b);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("member claiming 4 GiB less one in a small file");
        Block b = d.BlockOf("a.txt");
        b.size = 0xFFFFFFFF;
        d.SetBlockOf("a.txt", b);
        d.Mark("a.txt", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("single unit claiming 64 MiB");
        Block b = d.BlockOf("f.txt");
        b.size = 64u << 20;
        d.SetBlockOf("f.txt", b);
        d.Mark("f.txt", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("patch member");
        Block b = d.BlockOf("a.txt");
        b.flags |= storm::BLOCK_PATCH;
        d.SetBlockOf("a.txt", b);
        d.Mark("a.txt", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("block without the exists flag");
        Block b = d.BlockOf("g.txt");
        b.flags &= ~storm::BLOCK_EXISTS;
        d.SetBlockOf("g.txt", b);
        d.Mark("g.txt", Outcome::NotFound);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("stored member claimed to be compressed");
        Block b = d.BlockOf("c.dat");
        b.flags |= storm::BLOCK_COMPRESSED;
        d.SetBlockOf("c.dat", b);
        d.Mark("c.dat", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    for (uint8_t method : {uint8_t(0x01), uint8_t(0x10), uint8_t(0x12), uint8_t(0x40), uint8_t(0x22)}) {
        Member m = MakeMember("m.bin", TestBytes(kMemberBytes, 9, true), Packing::MethodByte);
        m.methodByte = method;
        std::vector<Member> members = BaseMembers();
        members.push_back(m);
        char what[64];
        std::snprintf(what, sizeof what, "sectors of method byte 0x%02X, which we lack", method);
        Damaged d(what, Options(), members);
        d.Mark("m.bin", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
}

void AddSectorTableRows(std::vector<MalformedArchive>& rows) {
    struct Edit {
        const char* what;
        const char* name;
        size_t word;
        uint32_t (*value)(const Damaged& d, const std::string& name);
    };
    const Edit edits[] = {
        {"sector offsets out of order", "a.txt", 1,
         [](const Damaged& d, const std::string& n) { return d.SectorOffset(n, 2); }},
        {"sector offsets out of order (imploded)", "dir\\b.bin", 2,
         [](const Damaged& d, const std::string& n) { return d.SectorOffset(n, 1) - 1; }},
        {"first sector overlapping the sector table", "a.txt", 0,
         [](const Damaged&, const std::string&) { return uint32_t(4); }},
        {"sector offsets overlapping: sector 1 of one byte, sector 2 inside it", "g.txt", 2,
         [](const Damaged& d, const std::string& n) { return d.SectorOffset(n, 1) + 1; }},
        {"two sector offsets equal: an empty sector", "a.txt", 2,
         [](const Damaged& d, const std::string& n) { return d.SectorOffset(n, 1); }},
        {"last sector offset past the member", "a.txt", 4,
         [](const Damaged& d, const std::string& n) { return d.SectorOffset(n, 4) + 1; }},
        {"last sector offset far past the file", "dir\\b.bin", 4,
         [](const Damaged&, const std::string&) { return uint32_t(0xFFFFFFF0); }},
        {"a sector offset of 4 GiB less one", "g.txt", 3,
         [](const Damaged&, const std::string&) { return uint32_t(0xFFFFFFFF); }},
        {"last sector offset one short: the last piece cut", "a.txt", 4,
         [](const Damaged& d, const std::string& n) { return d.SectorOffset(n, 4) - 1; }},
    };
    for (const Edit& e : edits) {
        Damaged d(e.what);
        d.SetSectorOffset(e.name, e.word, e.value(d, e.name));
        d.Mark(e.name, Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("sector table of zeros");
        for (size_t w = 0; w <= 4; ++w) d.SetSectorOffset("a.txt", w, 0);
        d.Mark("a.txt", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("sector table larger than the member's stored bytes");
        Block b = d.BlockOf("a.txt");
        b.storedSize = 12;
        d.SetBlockOf("a.txt", b);
        d.Mark("a.txt", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
}

void AddDecodeRows(std::vector<MalformedArchive>& rows) {
    // The claimed size moved by one: the last sector (or the single unit)
    // decodes to one byte more or fewer than it holds.
    const struct {
        const char* name;
        int change;
    } sizes[] = {{"a.txt", -1}, {"a.txt", +1}, {"dir\\b.bin", -1}, {"g.txt", +1},
                 {"f.txt", -1}, {"f.txt", +1}, {"d\\e.txt", -1}};
    for (const auto& s : sizes) {
        Damaged d(std::string("compressed ") + s.name + " decoding to " + (s.change < 0 ? "more" : "fewer") +
                  " bytes than its size");
        Block b = d.BlockOf(s.name);
        b.size = uint32_t(int64_t(b.size) + s.change);
        d.SetBlockOf(s.name, b);
        d.Mark(s.name, Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    // A middle sector whose stream is whole and sound but of the wrong length.
    for (size_t length : {size_t(kSectorBytes - 1), size_t(kSectorBytes + 1), size_t(0)}) {
        Damaged d("middle sector inflating to " + std::to_string(length) + " bytes");
        const std::vector<uint8_t> content(length, 'x');
        std::vector<uint8_t> piece = {storm::METHOD_ZLIB};
        const std::vector<uint8_t> stream = mpqwriter::Deflate(content.data(), content.size());
        piece.insert(piece.end(), stream.begin(), stream.end());
        d.ReplacePiece("a.txt", 1, piece);
        d.Mark("a.txt", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        // A sound deflate stream of the sector's own bytes whose Adler-32,
        // its last four bytes, is one off.
        Damaged d("zlib sector with a wrong Adler-32");
        const std::vector<uint8_t> data = BaseMembers()[0].data;
        std::vector<uint8_t> piece = {storm::METHOD_ZLIB};
        const std::vector<uint8_t> stream = mpqwriter::Deflate(data.data() + kSectorBytes, kSectorBytes);
        piece.insert(piece.end(), stream.begin(), stream.end());
        piece.back() ^= 0x01;
        d.ReplacePiece("a.txt", 1, piece);
        d.Mark("a.txt", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("damaged deflate data");
        std::vector<uint8_t> piece(d.PieceLength("a.txt", 2), 0x5A);
        piece[0] = storm::METHOD_ZLIB;
        d.ReplacePiece("a.txt", 2, piece);
        d.Mark("a.txt", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    for (bool copies : {false, true}) {
        Damaged d(copies ? "implode stream that never ends: copies past the sector"
                         : "implode stream that never ends: literals until the input runs out");
        d.ReplacePiece("dir\\b.bin", 1, EndlessImplodeStream(d.PieceLength("dir\\b.bin", 1), copies));
        d.Mark("dir\\b.bin", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("implode stream (method byte) that never ends");
        std::vector<uint8_t> piece = {storm::METHOD_IMPLODE};
        const std::vector<uint8_t> stream = EndlessImplodeStream(d.PieceLength("g.txt", 0) - 1, true);
        piece.insert(piece.end(), stream.begin(), stream.end());
        d.ReplacePiece("g.txt", 0, piece);
        d.Mark("g.txt", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("implode stream copying from before its start");
        BitWriter bits;
        bits.Put(0, 8);
        bits.Put(6, 8);
        bits.Put(1, 1);     // a copy first: nothing is there to copy
        bits.Put(3, 2);     // length 3
        bits.Put(3, 2);     // distance high bits 0
        bits.Put(0, 6);
        d.ReplacePiece("dir\\b.bin", 0, bits.Bytes());
        d.Mark("dir\\b.bin", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d("implode stream with dictionary bits 7");
        std::vector<uint8_t> piece = {0x00, 0x07, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F};
        d.ReplacePiece("dir\\b.bin", 0, piece);
        d.Mark("dir\\b.bin", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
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
    std::vector<uint8_t> piece = {storm::METHOD_BZIP2};
    const std::vector<uint8_t> stream = mpqwriter::Bzip2(content.data(), content.size());
    piece.insert(piece.end(), stream.begin(), stream.end());
    return piece;
}

void AddBzip2Rows(std::vector<MalformedArchive>& rows) {
    const std::string sectored = "bz.txt", unit = "bzu.txt";
    auto damaged = [](const std::string& what) { return Damaged(what, Options(), Bzip2Members()); };
    auto spoiledPiece = [&](const std::string& what, const std::function<void(std::vector<uint8_t>&)>& spoil) {
        Damaged d = damaged(what);
        // The sector's own stream, as the writer made it.
        const std::vector<uint8_t> data = Bzip2Members()[0].data;
        std::vector<uint8_t> piece = Bzip2Piece({data.begin() + kSectorBytes, data.begin() + 2 * kSectorBytes});
        spoil(piece);
        d.ReplacePiece(sectored, 1, piece);
        d.Mark(sectored, Outcome::ReadFails);
        rows.push_back(d.Done(true));
    };
    // The stream's bytes from the method byte on: 'B' 'Z' 'h' digit, then
    // the first block's 48-bit magic and its 32-bit CRC.
    spoiledPiece("bzip2 stream cut in half", [](std::vector<uint8_t>& p) { p.resize(p.size() / 2); });
    spoiledPiece("bzip2 block-size digit 0", [](std::vector<uint8_t>& p) { p[4] = '0'; });
    spoiledPiece("bzip2 block-size digit A", [](std::vector<uint8_t>& p) { p[4] = 'A'; });
    spoiledPiece("bzip2 header BZ0 in place of BZh", [](std::vector<uint8_t>& p) { p[3] = '0'; });
    spoiledPiece("bzip2 block CRC wrong", [](std::vector<uint8_t>& p) { p[11] ^= 0x01; });
    // The implode stream behind bzip2 sound, bzip2's own checks not: the
    // block's CRC, and the end of the stream (its last bytes, which follow
    // every byte of the implode stream, made zeros).
    const std::function<void(std::vector<uint8_t>&)> bothSpoils[] = {
        [](std::vector<uint8_t>& p) { p[11] ^= 0x01; },
        [](std::vector<uint8_t>& p) { p.resize(p.size() - 6); },
    };
    for (size_t i = 0; i < 2; ++i) {
        Damaged d = damaged(i == 0 ? "implode then bzip2: block CRC wrong" : "implode then bzip2: stream end cut");
        const std::vector<uint8_t> data = Bzip2Members()[2].data;
        const std::vector<uint8_t> imploded = mpqwriter::Implode(data.data() + kSectorBytes, kSectorBytes, false, 6);
        std::vector<uint8_t> piece = Bzip2Piece(imploded);
        piece[0] = storm::METHOD_BZIP2 | storm::METHOD_IMPLODE;
        bothSpoils[i](piece);
        d.ReplacePiece("bzi.txt", 1, piece);
        d.Mark("bzi.txt", Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    // Whole, sound streams of the wrong length in a middle sector; the last
    // one a bzip2 bomb that the sector's size stops.
    for (size_t length : {size_t(kSectorBytes + 1), size_t(kSectorBytes - 1), size_t(1), size_t(64) << 20}) {
        Damaged d = damaged("middle bzip2 sector decoding to " + std::to_string(length) + " bytes");
        d.ReplacePiece(sectored, 1, Bzip2Piece(std::vector<uint8_t>(length, 'x')));
        d.Mark(sectored, Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    // The single unit: a claim one byte off either way, and its stream cut.
    for (int change : {-1, +1}) {
        Damaged d = damaged(std::string("bzip2 single unit decoding to ") + (change < 0 ? "more" : "fewer") +
                            " bytes than its size");
        Block b = d.BlockOf(unit);
        b.size = uint32_t(int64_t(b.size) + change);
        d.SetBlockOf(unit, b);
        d.Mark(unit, Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
    {
        Damaged d = damaged("bzip2 single unit cut to half its stored bytes");
        Block b = d.BlockOf(unit);
        b.storedSize /= 2;
        d.SetBlockOf(unit, b);
        d.Mark(unit, Outcome::ReadFails);
        rows.push_back(d.Done(true));
    }
}

// The key of an encrypted member comes from its bare name; under any other
// name its (compressed) data decrypts to junk that must not read as good.
// A stored encrypted member has nothing to check the key against and is
// left out here.
void AddWrongKeyRows(std::vector<MalformedArchive>& rows) {
    const struct {
        const char* name;
        const char* alias;
    } aliases[] = {{"d\\e.txt", "other\\y.txt"}, {"h.txt", "z.txt"}, {"d\\e.txt", "E.TXT.bak"}};
    for (const auto& a : aliases) {
        Damaged d(std::string("encrypted ") + a.name + " found only under " + a.alias);
        const uint32_t slot = d.HashSlotOf(a.name);
        Hash entry = d.GetHash(slot);
        Hash deleted = entry;
        deleted.blockIndex = storm::HASH_SLOT_DELETED;
        d.SetHash(slot, deleted);
        entry.nameA = storm::HashName(a.alias, storm::HASH_NAME_A);
        entry.nameB = storm::HashName(a.alias, storm::HASH_NAME_B);
        d.SetHash(d.FreeSlotFrom(d.HomeSlotOf(a.alias)), entry);
        d.Mark(a.name, Outcome::NotFound);
        rows.push_back(d.Done(true));
        rows.back().members.push_back({a.alias, Outcome::ReadFails, {}});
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
