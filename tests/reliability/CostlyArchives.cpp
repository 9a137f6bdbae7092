// The costly-archive table (see CostlyArchives.h). Each row starts from an
// archive our writer made and gives one member a claim its bytes do not
// back, through the writer's layout and the block table's encryption.
#include "tests/reliability/CostlyArchives.h"

#include "tests/reliability/MalformedArchives.h"

#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"
#include "tests/storm/ArchiveEdit.h"
#include "tests/support/TestSupport.h"
#include "tools/MpqWriter.h"

#include <zlib.h>

#include <random>
#include <stdexcept>

namespace reliability {
namespace {

using archiveedit::Block;
using archiveedit::SetWord;
using mpqwriter::Layout;
using mpqwriter::Member;
using mpqwriter::Options;
using mpqwriter::Packing;
using testsupport::MakeMember;

const uint32_t kMiB = 1u << 20;

// What the reader core allocates for pieces of one read: the buffer a
// single unit is fetched through, or the window of the sector table and the
// buffer a sectored member's pieces are fetched through; zlib's state and
// its window, which it takes once some output is made but the stream has
// not ended, and the window a single unit's bytes past the count are
// inflated into. A sector is inflated by libdeflate instead, whose one
// decompressor serves the whole read, and one the count cuts is decoded
// into a scratch sector first.
const size_t kUnitFetch = 1;
const size_t kSectorTableWindow = 1;
const size_t kSectorFetch = 1;
const size_t kInflateStateAndWindow = 2;
const size_t kDiscardWindow = 1;
const size_t kWholeSectorInflater = 1;
const size_t kScratchSector = 1;
// libbz2's state and its block, and the piece a single unit's bytes past
// the count are decoded into.
const size_t kBzip2StateAndBlock = 2;
const size_t kBzip2DiscardPiece = 1;
// Open: the hash table, its search tags, the block table and its bits of
// usable blocks; the lookup index adds its keys, their buckets, its
// empty-entry bits and their running counts.
const size_t kOpenTables = 4;
const size_t kOpenIndex = 4;

void Require(bool holds, const std::string& what) {
    if (!holds) throw std::logic_error("costly archive table: " + what);
}

// A zlib stream of `size` zero bytes, made a MiB at a time.
std::vector<uint8_t> DeflateZeros(uint64_t size) {
    z_stream z = {};
    Require(deflateInit(&z, Z_BEST_COMPRESSION) == Z_OK, "deflateInit");
    const std::vector<uint8_t> zeros(kMiB, 0);
    std::vector<uint8_t> out;
    uint8_t chunk[64 * 1024];
    uint64_t left = size;
    int status = Z_OK;
    do {
        const uInt take = uInt(left < kMiB ? left : kMiB);
        left -= take;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            status = deflate(&z, flush);
            out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        } while (z.avail_out == 0);
    } while (left != 0);
    Require(status == Z_STREAM_END, "deflate did not end");
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A compressed member of 512 MiB in sectors of 512 bytes: a table of 1 Mi
// offsets (4 MiB) whose first thousand lead to pieces that inflate to 512
// zeros each, but for the 1000th, which goes back; the rest is noise. A
// read of it all fails, and needs no more of the table than the window
// that holds the fault.
std::vector<uint8_t> LongSectorTable() {
    const uint32_t size = 512 * kMiB;
    const size_t tableBytes = size_t(size / 512 + 1) * 4;
    const size_t sound = 1000;
    const std::vector<uint8_t> piece = Concat({storm::METHOD_ZLIB}, DeflateZeros(512));
    std::vector<uint8_t> stored = mpqwriter::TestBytes(tableBytes, 6, false);
    for (size_t i = 0; i < sound; ++i) SetWord(stored, i * 4, uint32_t(tableBytes + i * piece.size()));
    SetWord(stored, sound * 4, uint32_t(tableBytes));
    for (size_t i = 0; i < sound; ++i) stored.insert(stored.end(), piece.begin(), piece.end());
    Options options;
    options.sectorShift = 0;
    return Claiming("e", stored, false, storm::BLOCK_COMPRESSED, size, options);
}

// A compressed member of 64 sectors of 32 KiB, each piece a zlib stream of
// 1 MiB of zeros: every sector's stream runs far past its sector.
std::vector<uint8_t> SectorBombs() {
    const uint32_t sectors = 64;
    const uint32_t sectorBytes = 32 * 1024;
    const std::vector<uint8_t> piece = Concat({storm::METHOD_ZLIB}, DeflateZeros(kMiB));
    std::vector<uint8_t> stored((sectors + 1) * 4);
    for (uint32_t i = 0; i <= sectors; ++i) SetWord(stored, i * 4, uint32_t(stored.size() + i * piece.size()));
    for (uint32_t i = 0; i < sectors; ++i) stored = Concat(stored, piece);
    Options options;
    options.sectorShift = 6;
    return Claiming("sound\\d.wav", stored, false, storm::BLOCK_COMPRESSED, sectors * sectorBytes, options);
}

std::vector<std::string> Absent(uint32_t count) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) names.push_back("absent\\name" + std::to_string(i) + ".txt");
    return names;
}

}  // namespace

std::vector<uint8_t> Claiming(const std::string& name, const std::vector<uint8_t>& stored, bool singleUnit,
                              uint32_t extraFlags, uint32_t claim, const Options& options) {
    Member m = MakeMember(name, stored);
    m.singleUnit = singleUnit;
    Layout layout;
    std::vector<uint8_t> bytes = mpqwriter::BuildArchive({m}, options, &layout);
    Require(!bytes.empty(), name + ": the writer made nothing");
    Block b = archiveedit::GetBlock(bytes, layout, 1, 0);
    b.flags |= extraFlags;
    b.size = claim;
    archiveedit::SetBlock(bytes, layout, 1, 0, b);
    return bytes;
}

// A compressed member claiming 4 GiB - 1 in sectors of 512 bytes: a table
// of 8 Mi offsets, of which only the first two are sound (one piece that
// inflates to 512 zeros); the rest of the 32 MiB of table is noise.
std::vector<uint8_t> HighSectorCount() {
    const uint64_t sectors = (uint64_t(0xFFFFFFFF) + 511) / 512;
    const size_t tableBytes = size_t(sectors + 1) * 4;
    const std::vector<uint8_t> piece = Concat({storm::METHOD_ZLIB}, DeflateZeros(512));
    std::vector<uint8_t> stored = mpqwriter::TestBytes(tableBytes, 5, false);
    SetWord(stored, 0, uint32_t(tableBytes));
    SetWord(stored, 4, uint32_t(tableBytes + piece.size()));
    stored = Concat(stored, piece);
    Options options;
    options.sectorShift = 0;
    return Claiming("e", stored, false, storm::BLOCK_COMPRESSED, 0xFFFFFFFF, options);
}

std::vector<uint8_t> TableOfNames(unsigned bits, uint32_t filled, uint32_t absentCount,
                                  std::vector<std::string>* absentNames) {
    const uint32_t entries = 1u << bits;
    Require(filled <= entries, "more names than entries");
    std::vector<Member> members;
    for (int i = 0; i < 4; ++i) members.push_back(MakeMember("held" + std::to_string(i), {uint8_t(i)}));
    Options options;
    options.hashTableEntries = entries;
    Layout layout;
    std::vector<uint8_t> bytes = mpqwriter::BuildArchive(members, options, &layout);
    Require(!bytes.empty(), "the writer made no table of names");

    // Entries of other names, put where a writer puts them: from the
    // name's start to the next free entry; the last tenth of a table that
    // is filled to the end goes into the free entries in order, as
    // probing each from its start would take a writer long.
    std::vector<archiveedit::Hash> table = archiveedit::GetHashTable(bytes, layout);
    std::mt19937 random(bits * 7919 + filled);
    uint32_t placed = uint32_t(members.size());
    uint32_t next = 0;
    for (uint32_t i = 0; placed < filled; ++i, ++placed) {
        const std::string name = "filler\\" + std::to_string(i);
        uint32_t slot = storm::HashName(name.c_str(), storm::HASH_TABLE_INDEX) & (entries - 1);
        if (uint64_t(placed) * 10 >= uint64_t(entries) * 9) slot = next;
        while (table[slot].blockIndex != storm::HASH_SLOT_EMPTY) slot = (slot + 1) & (entries - 1);
        next = slot;
        table[slot] = archiveedit::Hash{storm::HashName(name.c_str(), storm::HASH_NAME_A),
                                        storm::HashName(name.c_str(), storm::HASH_NAME_B), 0, 0,
                                        uint32_t(random() % members.size())};
    }
    archiveedit::SetHashTable(bytes, layout, table);
    if (absentNames) *absentNames = Absent(absentCount);
    return bytes;
}

// The members take names the reader's fuzz target looks up, as the rows
// are among its seeds.
std::vector<CostlyArchive> CostlyArchives(bool large) {
    std::vector<CostlyArchive> rows;
    const std::vector<uint8_t> zeros16(16, 0);
    const std::vector<uint8_t> bomb = Concat({storm::METHOD_ZLIB}, DeflateZeros(400ull * kMiB));

    rows.push_back({"zlib single unit: 0.4 MB that inflate to 400 MiB, 16 bytes read",
                    Claiming("a.txt", bomb, true, storm::BLOCK_COMPRESSED, 400 * kMiB), "a.txt", 400 * kMiB, 16,
                    true, zeros16, 4096, kOpenTables, kUnitFetch + kInflateStateAndWindow + kDiscardWindow, Absent(3)});
    // One piece, checked whole whatever the count: its stream ends 3.6 GiB
    // short of the claim.
    rows.push_back({"zlib single unit: the same stream claiming 4 GiB - 1, 16 bytes read",
                    Claiming("a.txt", bomb, true, storm::BLOCK_COMPRESSED, 0xFFFFFFFF), "a.txt", 0xFFFFFFFF, 16,
                    false, {}, 4096, kOpenTables, kUnitFetch + kInflateStateAndWindow + kDiscardWindow, Absent(3)});
    rows.push_back({"zlib single unit: 0.4 MB that inflate to 400 MiB, 3 MiB read",
                    Claiming("a.txt", bomb, true, storm::BLOCK_COMPRESSED, 400 * kMiB), "a.txt", 400 * kMiB,
                    3 * kMiB, true, std::vector<uint8_t>(3 * kMiB, 0), 4096, kOpenTables,
                    kUnitFetch + kInflateStateAndWindow + kDiscardWindow, {}});
    {
        // Imploded after deflating: the zlib stream between the two stages
        // is what a sized middle buffer would have had to hold.
        const std::vector<uint8_t> deflated(bomb.begin() + 1, bomb.end());
        const std::vector<uint8_t> twice =
            Concat({uint8_t(storm::METHOD_ZLIB | storm::METHOD_IMPLODE)},
                   mpqwriter::Implode(deflated.data(), deflated.size(), false, 6));
        // Explode takes its input whole; this one fits in one fetch.
        rows.push_back({"zlib then implode (0x0A) single unit: 400 MiB behind both stages, 16 bytes read",
                        Claiming("dir\\b.bin", twice, true, storm::BLOCK_COMPRESSED, 400 * kMiB), "dir\\b.bin",
                        400 * kMiB, 16, true, zeros16, 4096, kOpenTables, kUnitFetch + kInflateStateAndWindow + kDiscardWindow,
                        Absent(3)});
    }
    {
        // libbz2 takes its state by the stream's block size, beside the
        // fixed bound; a stream of zeros packs 64 MiB into two blocks.
        const std::vector<uint8_t> zeros(64 * kMiB, 0);
        const std::vector<uint8_t> packed =
            Concat({storm::METHOD_BZIP2}, mpqwriter::Bzip2(zeros.data(), zeros.size()));
        CostlyArchive row = {"bzip2 single unit: a few hundred bytes that decode to 64 MiB, 16 bytes read",
                             Claiming("a.txt", packed, true, storm::BLOCK_COMPRESSED, 64 * kMiB), "a.txt", 64 * kMiB,
                             16, true, zeros16, 4096, kOpenTables,
                             kUnitFetch + kBzip2StateAndBlock + kBzip2DiscardPiece, Absent(3)};
        row.decoderState = BZIP2_STATE_BYTES;
        rows.push_back(row);
    }
    rows.push_back({"stored single unit: 100 bytes claiming 512 MiB, read whole",
                    Claiming("c.dat", mpqwriter::TestBytes(100, 3, true), true, 0, 512 * kMiB), "c.dat",
                    512 * kMiB, 512 * kMiB, false, {}, 4096, kOpenTables, 0, Absent(3)});
    rows.push_back({"stored sectors: 100 bytes claiming 512 MiB, read whole",
                    Claiming("c.dat", mpqwriter::TestBytes(100, 3, true), false, 0, 512 * kMiB), "c.dat",
                    512 * kMiB, 512 * kMiB, false, {}, 4096, kOpenTables, 0, Absent(3)});
    rows.push_back({"zlib sectors of 32 KiB, each a stream of 1 MiB, read whole", SectorBombs(), "sound\\d.wav",
                    2 * kMiB, 2 * kMiB, false, {}, 32 * 1024, kOpenTables,
                    kSectorTableWindow + kSectorFetch + kWholeSectorInflater, Absent(3)});
    std::vector<std::string> absent;
    rows.push_back({"hash table of 2^12 entries, none empty: absent names", TableOfNames(12, 1u << 12, 500, &absent),
                    "held1", 1, 1, true, {1}, 4096, kOpenTables + kOpenIndex, 0, absent});
    if (!large) return rows;

    {
        // More than one fetch: the stored bytes come in pieces, and
        // explode takes them as they come. One literal 'A', then copies.
        const std::vector<uint8_t> copies = EndlessImplodeStream(3 * kMiB, true);
        rows.push_back({"imploded single unit: 3 MiB of copies, no end code within the 400 MiB claimed, 16 bytes read",
                        Claiming("dir\\b.bin", copies, true, storm::BLOCK_IMPLODED, 400 * kMiB), "dir\\b.bin",
                        400 * kMiB, 16, false, {}, 4096, kOpenTables, kUnitFetch, Absent(3)});
    }

    rows.push_back({"zlib sectors of 512 bytes claiming 4 GiB - 1: 8 Mi sector offsets, 16 bytes read",
                    HighSectorCount(), "e", 0xFFFFFFFF, 16, true, zeros16, 512, kOpenTables,
                    kSectorTableWindow + kSectorFetch + kScratchSector + kWholeSectorInflater, Absent(3)});
    rows.push_back({"zlib sectors of 512 bytes, 512 MiB read whole: 1 Mi sector offsets, the 1000th out of order",
                    LongSectorTable(), "e", 512 * kMiB, 512 * kMiB, false, {}, 512, kOpenTables, kSectorTableWindow,
                    Absent(3)});
    rows.push_back({"hash table of 2^20 entries, none empty: absent names", TableOfNames(20, 1u << 20, 2000, &absent),
                    "held1", 1, 1, true, {1}, 4096,
                    kOpenTables + kOpenIndex, 0, absent});
    return rows;
}

}  // namespace reliability
