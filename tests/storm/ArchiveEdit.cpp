// Table edits through the format's encryption, and the named edits of
// `Archive` on top of them.
#include "tests/storm/ArchiveEdit.h"

#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"

#include <stdexcept>
#include <utility>

namespace archiveedit {
namespace {

// Changes chosen fields of a built archive while keeping the rest well formed. An edit of an
// encrypted table decrypts a copy of it, alters the plain rows and writes the whole table back
// encrypted; header fields and high words are written directly. The free functions find the tables
// through the writer's layout, and the Archive methods turn member names into indexes and call
// them. Requests that do not fit, such as an index past a table, throw std::logic_error through
// this check, so a mistaken edit stops the test instead of producing some other archive.
void Require(bool holds, const std::string& what) {
    if (!holds) throw std::logic_error("archive edit: " + what);
}

// Each table's key is the hash of its own fixed name, so it depends on neither the archive nor the
// table's position.
uint32_t HashKey() { return storm::HashName("(hash table)", storm::HASH_FILE_KEY); }
uint32_t BlockKey() { return storm::HashName("(block table)", storm::HASH_FILE_KEY); }

// Decrypts a copy, so `bytes` stays as it was until PutBack.
std::vector<uint8_t> Plain(const std::vector<uint8_t>& bytes, uint64_t at, size_t size, uint32_t key) {
    Require(at + size <= bytes.size(), "table past the end");
    std::vector<uint8_t> table(bytes.begin() + long(at), bytes.begin() + long(at + size));
    storm::DecryptBytes(table.data(), table.size(), key);
    return table;
}

// `table` is taken by value because it is encrypted in place, which leaves the caller's copy
// plain. It must start at the table's first row: the cipher carries state from word to word, so a
// row cannot be encrypted alone.
void PutBack(std::vector<uint8_t>& bytes, uint64_t at, std::vector<uint8_t> table, uint32_t key) {
    Require(at + table.size() <= bytes.size(), "table past the end");
    storm::EncryptBytes(table.data(), table.size(), key);
    std::copy(table.begin(), table.end(), bytes.begin() + long(at));
}

// Rows are 16 bytes: index 3 starts at byte 48, with its offset at 48, stored size at 52, size at
// 56 and flags at 60.
Block BlockFrom(const std::vector<uint8_t>& t, uint32_t index) {
    const uint64_t at = uint64_t(index) * 16;
    return Block{Word(t, at), Word(t, at + 4), Word(t, at + 8), Word(t, at + 12)};
}

void PutBlock(std::vector<uint8_t>& t, uint32_t index, const Block& block) {
    const uint64_t at = uint64_t(index) * 16;
    SetWord(t, at, block.offset);
    SetWord(t, at + 4, block.storedSize);
    SetWord(t, at + 8, block.size);
    SetWord(t, at + 12, block.flags);
}

// The third word holds two halves, locale low and platform high: 0x00010409 gives locale 0x0409
// and platform 1.
Hash HashFrom(const std::vector<uint8_t>& t, uint32_t slot) {
    const uint64_t at = uint64_t(slot) * 16;
    return Hash{Word(t, at), Word(t, at + 4), uint16_t(Word(t, at + 8)), uint16_t(Word(t, at + 8) >> 16),
                Word(t, at + 12)};
}

void PutHash(std::vector<uint8_t>& t, uint32_t slot, const Hash& hash) {
    const uint64_t at = uint64_t(slot) * 16;
    SetWord(t, at, hash.nameA);
    SetWord(t, at + 4, hash.nameB);
    SetHalf(t, at + 8, hash.locale);
    SetHalf(t, at + 10, hash.platform);
    SetWord(t, at + 12, hash.blockIndex);
}

// A member's sector table: where it lies, its length in words, and the
// member's key (0: plain), which less one is the table's.
class SectorTable {
public:
    // The at() calls throw for a member index the layout does not have. A member without a sector
    // table is refused here, so Get and Set can count on at least one word.
    SectorTable(const mpqwriter::Layout& layout, size_t member)
        : at_(layout.memberOffsets.at(member)),
          words_(layout.sectorTables.at(member).size()),
          fileKey_(layout.fileKeys.at(member)) {
        Require(words_ != 0, "the member has no sector table");
    }
    uint32_t Get(const std::vector<uint8_t>& bytes, size_t i) const { return Word(Words(bytes, i), 4 * i); }
    void Set(std::vector<uint8_t>& bytes, size_t i, uint32_t value) const {
        std::vector<uint8_t> words = Words(bytes, i);
        SetWord(words, 4 * i, value);
        // A plain table is copied back as it is; passing it to PutBack would encrypt words that
        // are read without a key.
        if (fileKey_ != 0) {
            PutBack(bytes, at_, words, fileKey_ - 1);
        } else {
            std::copy(words.begin(), words.end(), bytes.begin() + long(at_));
        }
    }

private:
    // The whole table, plain; word `i` must lie in it.
    std::vector<uint8_t> Words(const std::vector<uint8_t>& bytes, size_t i) const {
        Require(i < words_, "sector offset past the table");
        if (fileKey_ != 0) return Plain(bytes, at_, words_ * 4, fileKey_ - 1);
        Require(at_ + words_ * 4 <= bytes.size(), "sector table past the end");
        return std::vector<uint8_t>(bytes.begin() + long(at_), bytes.begin() + long(at_ + words_ * 4));
    }

    uint64_t at_;
    size_t words_;
    uint32_t fileKey_;
};

std::vector<uint8_t> PlainHashTable(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout) {
    return Plain(bytes, layout.hashTableOffset, size_t(layout.hashTableEntries) * 16, HashKey());
}

}  // namespace

// Words are little-endian: the bytes 78 56 34 12 give 0x12345678. Each byte is widened to unsigned
// before the shift, so a top byte of 0x80 or more does not shift into a sign bit.
uint32_t Word(const std::vector<uint8_t>& b, uint64_t at) {
    Require(at + 4 <= b.size(), "word past the end");
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void SetWord(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
    Require(at + 4 <= b.size(), "word past the end");
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

void SetHalf(std::vector<uint8_t>& b, uint64_t at, uint16_t v) {
    Require(at + 2 <= b.size(), "half word past the end");
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The row count comes from the caller and not from `layout`, which AddBlock leaves unchanged when
// it adds a row.
Block GetBlock(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t blocks, uint32_t index) {
    Require(index < blocks, "block index past the table");
    return BlockFrom(Plain(bytes, layout.blockTableOffset, blocks * 16, BlockKey()), index);
}

void SetBlock(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t blocks, uint32_t index,
              const Block& block) {
    Require(index < blocks, "block index past the table");
    std::vector<uint8_t> t = Plain(bytes, layout.blockTableOffset, blocks * 16, BlockKey());
    PutBlock(t, index, block);
    PutBack(bytes, layout.blockTableOffset, t, BlockKey());
}

Hash GetHash(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, uint32_t slot) {
    Require(slot < layout.hashTableEntries, "hash slot past the table");
    return HashFrom(PlainHashTable(bytes, layout), slot);
}

void SetHash(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, uint32_t slot, const Hash& hash) {
    Require(slot < layout.hashTableEntries, "hash slot past the table");
    std::vector<uint8_t> t = PlainHashTable(bytes, layout);
    PutHash(t, slot, hash);
    PutBack(bytes, layout.hashTableOffset, t, HashKey());
}

// Decrypts the table once for all slots, where calling GetHash in a loop would decrypt it again
// for each.
std::vector<Hash> GetHashTable(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout) {
    const std::vector<uint8_t> t = PlainHashTable(bytes, layout);
    std::vector<Hash> table;
    for (uint32_t slot = 0; slot < layout.hashTableEntries; ++slot) table.push_back(HashFrom(t, slot));
    return table;
}

// The length written comes from `table`, and PutBack checks it only against the end of the file. A
// table with more rows than the old one would run over whatever follows it.
void SetHashTable(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, const std::vector<Hash>& table) {
    std::vector<uint8_t> t(table.size() * 16);
    for (uint32_t slot = 0; slot < table.size(); ++slot) PutHash(t, slot, table[slot]);
    PutBack(bytes, layout.hashTableOffset, t, HashKey());
}

uint32_t SectorOffset(const std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t member, size_t i) {
    return SectorTable(layout, member).Get(bytes, i);
}

void SetSectorOffset(std::vector<uint8_t>& bytes, const mpqwriter::Layout& layout, size_t member, size_t i,
                     uint32_t value) {
    SectorTable(layout, member).Set(bytes, i, value);
}

// Fills a whole 512-byte block, the step at which archive headers are searched for, so what
// follows keeps its alignment. Fields not set here stay 0.
std::vector<uint8_t> FakeHeader(const FakeHeaderFields& f) {
    std::vector<uint8_t> p(512, 0);
    p[0] = 'M', p[1] = 'P', p[2] = 'Q', p[3] = 0x1A;
    SetWord(p, 0x04, 32);
    SetWord(p, 0x08, f.archiveSize);
    SetHalf(p, 0x0E, f.sectorShift);
    SetWord(p, 0x10, f.hashOffset);
    SetWord(p, 0x14, f.blockOffset);
    SetWord(p, 0x18, f.hashEntries);
    SetWord(p, 0x1C, f.blockCount);
    return p;
}

// The parameters come in the opposite order to the fields: size goes to 0x04 and offset to 0x08.
std::vector<uint8_t> UserDataBlock(uint32_t offset, uint32_t size) {
    std::vector<uint8_t> p(512, 0);
    p[0] = 'M', p[1] = 'P', p[2] = 'Q', p[3] = 0x1B;
    SetWord(p, 0x04, size);
    SetWord(p, 0x08, offset);
    return p;
}

// A sector is 512 bytes shifted left, so a shift of 3 gives 4096. The body uses `members_` because
// the parameter has been moved from.
Archive::Archive(std::vector<mpqwriter::Member> members, const mpqwriter::Options& options)
    : members_(std::move(members)), sectorBytes_(512u << options.sectorShift) {
    bytes_ = mpqwriter::BuildArchive(members_, options, &layout_);
    Require(!bytes_.empty(), "the writer made nothing");
}

size_t Archive::Index(const std::string& name) const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i].name == name) return i;
    // This throws, so the return below is never reached and serves only to give every path a
    // value.
    Require(false, "no member " + name);
    return 0;
}

// Fields are counted from the header and not from the start of the file, so they are still found
// when other data comes before the archive.
uint32_t Archive::HeaderWord(uint32_t field) const { return Word(bytes_, layout_.headerOffset + field); }
void Archive::SetHeaderWord(uint32_t field, uint32_t value) { SetWord(bytes_, layout_.headerOffset + field, value); }
void Archive::SetHeaderHalf(uint32_t field, uint16_t value) { SetHalf(bytes_, layout_.headerOffset + field, value); }

Block Archive::BlockOf(const std::string& name) const {
    return GetBlock(bytes_, layout_, BlockCount(), BlockIndexOf(name));
}

void Archive::SetBlockOf(const std::string& name, const Block& block) {
    SetBlock(bytes_, layout_, BlockCount(), BlockIndexOf(name), block);
}

// The edit works on a copy, so if it throws, the archive is unchanged.
void Archive::EditBlockOf(const std::string& name, const std::function<void(Block&)>& edit) {
    Block block = BlockOf(name);
    edit(block);
    SetBlockOf(name, block);
}

// Entries are two bytes each and are written without a key: block 5 has its high word at byte 10
// of the table.
void Archive::SetHighWordOf(const std::string& name, uint16_t value) {
    Require(layout_.highWordTableOffset != 0, "no high-word table");
    SetHalf(bytes_, layout_.highWordTableOffset + 2 * uint64_t(BlockIndexOf(name)), value);
}

uint32_t Archive::AddBlock(const Block& block) {
    const uint32_t count = BlockCount();
    // The table grows in place, so it must end the file; otherwise the new row would overwrite
    // other data.
    Require(layout_.blockTableOffset + uint64_t(count) * 16 == bytes_.size(), "block table not last");
    std::vector<uint8_t> table = Plain(bytes_, layout_.blockTableOffset, size_t(count) * 16, BlockKey());
    table.resize(table.size() + 16);
    PutBlock(table, count, block);
    // The file grows before PutBack, which refuses a table reaching past the end. With 3 blocks
    // the table goes from 48 to 64 bytes, the new block gets index 3 and the header count becomes
    // 4.
    bytes_.resize(bytes_.size() + 16);
    PutBack(bytes_, layout_.blockTableOffset, table, BlockKey());
    SetHeaderWord(0x1C, count + 1);
    return count;
}

// The mask equals a remainder only when the entry count is a power of two: with 16 entries, a hash
// of 0x1234ABCD gives slot 13.
uint32_t Archive::HomeSlotOf(const std::string& name) const {
    return storm::HashName(name.c_str(), storm::HASH_TABLE_INDEX) & (HashEntries() - 1);
}

Hash Archive::GetHash(uint32_t slot) const { return archiveedit::GetHash(bytes_, layout_, slot); }
void Archive::SetHash(uint32_t slot, const Hash& hash) { archiveedit::SetHash(bytes_, layout_, slot, hash); }

// The search wraps round, so `from` may equal the table size: with 16 entries, 16 starts at slot
// 0. Only a slot marked empty is taken.
uint32_t Archive::FreeSlotFrom(uint32_t from) const {
    const std::vector<Hash> table = GetHashTable(bytes_, layout_);
    for (uint32_t step = 0; step < HashEntries(); ++step) {
        const uint32_t slot = (from + step) & (HashEntries() - 1);
        if (table[slot].blockIndex == storm::HASH_SLOT_EMPTY) return slot;
    }
    Require(false, "hash table full");
    return 0;
}

void Archive::ShadowEntry(const std::string& name, uint32_t blockIndex, uint16_t locale) {
    const uint32_t slot = HashSlotOf(name);
    const Hash real = GetHash(slot);
    // The real entry is copied onward before its slot is overwritten, so a full table throws with
    // nothing changed. A lookup probing forward then meets the shadow first, as both carry the
    // same name hashes. With 16 entries, a real entry in slot 15 moves to slot 0 if that is free.
    SetHash(FreeSlotFrom(slot + 1), real);
    Hash shadow = real;
    shadow.blockIndex = blockIndex;
    shadow.locale = locale;
    shadow.platform = 0;
    SetHash(slot, shadow);
}

// Copies the first `keep` rows still encrypted, which works because the key does not depend on
// position and decryption runs from the front. The old table stays, and so does `layout_`: later
// table edits through it still reach the old copy.
void Archive::MoveTableToEnd(uint64_t tableOffset, uint32_t keep, uint32_t field) {
    const uint64_t at = bytes_.size();
    const uint64_t length = uint64_t(keep) * 16;
    Require(tableOffset <= at && length <= at - tableOffset, "table past the end");
    // Copied out first, because a vector may not insert a range of its own elements into itself.
    const std::vector<uint8_t> kept(bytes_.begin() + long(tableOffset), bytes_.begin() + long(tableOffset + length));
    bytes_.insert(bytes_.end(), kept.begin(), kept.end());
    // Header offsets count from the header: a file 0x3000 bytes long with its header at 0x200
    // stores 0x2E00.
    SetHeaderWord(field, uint32_t(at - layout_.headerOffset));
}

uint32_t Archive::SectorOffset(const std::string& name, size_t i) const {
    return archiveedit::SectorOffset(bytes_, layout_, Index(name), i);
}

void Archive::SetSectorOffset(const std::string& name, size_t i, uint32_t value) {
    archiveedit::SetSectorOffset(bytes_, layout_, Index(name), i, value);
}

// Sector offsets count from the member's start, where its table lies. A member at 0x200 with a
// three-word table has its first piece at 0x20C.
uint64_t Archive::PieceStart(const std::string& name, size_t i) const {
    const size_t member = Index(name);
    if (!members_[member].singleUnit) return layout_.memberOffsets[member] + SectorOffset(name, i);
    Require(i == 0, "a single unit is one piece");
    return layout_.memberOffsets[member];
}

// A sector's length is the gap to the next offset: 12 and 500 give 488. The offsets are read from
// the current bytes, so an earlier SetSectorOffset changes the result.
uint32_t Archive::PieceLength(const std::string& name, size_t i) const {
    const size_t member = Index(name);
    if (!members_[member].singleUnit) return SectorOffset(name, i + 1) - SectorOffset(name, i);
    Require(i == 0, "a single unit is one piece");
    return layout_.storedSizes[member];
}

void Archive::ReplacePiece(const std::string& name, size_t i, std::vector<uint8_t> piece) {
    const uint32_t length = PieceLength(name, i);
    Require(piece.size() <= length, "replacement longer than the piece");
    // A piece as long as a full sector is stored raw, so a compressed stream put there would be
    // read as plain content.
    Require(length < sectorBytes_, "the piece is not compressed");
    // Padding with zeros keeps the stored length, so the sector table needs no change. The bytes
    // go in as given, without encryption.
    piece.resize(length, 0);
    const uint64_t start = PieceStart(name, i);
    for (size_t k = 0; k < piece.size(); ++k) bytes_.at(size_t(start + k)) = piece[k];
}

// Exclusive or with nonzero bits is sure to change the byte, whatever it held: 0x0F with 0x01
// becomes 0x0E. The same call again restores it.
void Archive::SpoilPiece(const std::string& name, size_t i, size_t at, uint8_t bits) {
    Require(at < PieceLength(name, i), "spoilt byte past the piece");
    bytes_.at(size_t(PieceStart(name, i) + at)) ^= bits;
}

// Only shortens the file; the header and `layout_` keep their values, so a later edit of a table
// beyond the cut throws.
void Archive::Cut(uint64_t size) {
    Require(size <= bytes_.size(), "cut past the end");
    bytes_.resize(size_t(size));
}

}  // namespace archiveedit
