// The damaged-piece table (see DamagedPieces.h). Flipped bytes land a
// quarter into a piece's stream or on its last byte: the last byte is
// zlib's and bzip2's check value and holds explode's end code, so a piece
// damaged there decodes to the right bytes and fails only at its end. Under
// explode two bytes are flipped early, so that an item's structure changes
// and not only a literal's value, which no reader could tell.
#include "tests/reliability/DamagedPieces.h"

#include "tests/reliability/CostlyArchives.h"

#include "storm/MpqFormat.h"
#include "tests/storm/ArchiveEdit.h"
#include "tests/support/TestSupport.h"
#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace reliability {
namespace {

using archiveedit::Archive;
using mpqwriter::Member;
using mpqwriter::Packing;
using mpqwriter::TestBytes;
using testsupport::MakeMember;

const uint32_t kSectorBytes = 4096;  // the writer's default sector shift of 3
// Three whole sectors and a short last one.
const size_t kMemberBytes = 3 * kSectorBytes + 1001;
const uint32_t kLastSector = 3;
const char kName[] = "dir\\damaged.bin";
// Bytes of the caller's buffer behind the member's size, watched too.
const size_t kBeyond = 64;

// The stage a piece's stream starts with, which decides where damage goes.
enum class Outer { Zlib, Bzip2, Explode };

struct Method {
    const char* name;
    Packing packing;
    Outer outer;
    bool methodByte;  // the piece starts with the method byte
};

const Method kMethods[] = {
    {"zlib", Packing::Zlib, Outer::Zlib, true},
    {"bzip2", Packing::Bzip2, Outer::Bzip2, true},
    {"implode flag", Packing::Implode, Outer::Explode, false},
    {"implode by the method byte", Packing::ImplodeByMask, Outer::Explode, true},
    {"zlib then implode (0x0A)", Packing::ZlibThenImplode, Outer::Explode, true},
    {"implode then bzip2 (0x18)", Packing::ImplodeThenBzip2, Outer::Bzip2, true},
    {"zlib, implode and bzip2 (0x1A)", Packing::ZlibImplodeBzip2, Outer::Bzip2, true},
};

// Flips bytes of the member's piece `i`, early or late in its stream.
void Spoil(Archive& a, size_t i, const Method& m, bool late) {
    const size_t length = a.PieceLength(kName, i);
    if (late) {
        a.SpoilPiece(kName, i, length - 1, 0xFF);
        return;
    }
    const size_t head = m.methodByte ? 1 : 0;
    const size_t at = head + (length - head) / 4;
    a.SpoilPiece(kName, i, at, 0xFF);
    if (m.outer == Outer::Explode) a.SpoilPiece(kName, i, at + 1, 0xFF);
}

// Sector `sector` of the member is damaged, or its single unit.
DamagedPiece Row(const std::string& what, const Member& member, const std::function<void(Archive&)>& damage,
                 uint32_t sector) {
    Archive a({member});
    damage(a);
    const uint32_t size = uint32_t(member.data.size());
    const uint32_t start = member.singleUnit ? 0 : sector * kSectorBytes;
    const uint32_t end = member.singleUnit ? size : std::min(size, start + kSectorBytes);
    return {what, a.Bytes(), member.name, member.data, start, end, kSectorBytes};
}

Member Shaped(const Method& m, size_t size, uint32_t seed) {
    Member member = MakeMember(kName, TestBytes(size, seed, true), m.packing);
    member.codedLiterals = seed % 2 == 0;
    return member;
}

void AddFlippedRows(std::vector<DamagedPiece>& rows) {
    uint32_t seed = 1;
    for (const Method& m : kMethods) {
        for (bool late : {false, true}) {
            const std::string where = late ? ", damaged late" : ", damaged early";
            for (uint32_t sector : {0u, kLastSector}) {
                const Member member = Shaped(m, kMemberBytes, seed++);
                rows.push_back(Row(std::string(m.name) + " sectors, sector " + std::to_string(sector) + where, member,
                                   [&](Archive& a) { Spoil(a, sector, m, late); }, sector));
            }
            Member unit = Shaped(m, kMemberBytes, seed++);
            unit.singleUnit = true;
            rows.push_back(
                Row(std::string(m.name) + " single unit" + where, unit, [&](Archive& a) { Spoil(a, 0, m, late); }, 0));
        }
    }

    // Encrypted pieces are damaged as they are stored: the cipher spreads
    // the damage to every word behind it.
    Member zlib = Shaped(kMethods[0], kMemberBytes, seed++);
    zlib.encrypted = zlib.fixKey = zlib.sectorChecksums = true;
    for (bool late : {false, true})
        rows.push_back(Row(std::string("encrypted zlib sectors, fix key, checksums, sector 3") +
                               (late ? ", damaged late" : ", damaged early"),
                           zlib, [&](Archive& a) { Spoil(a, kLastSector, kMethods[0], late); }, kLastSector));
    Member imploded = Shaped(kMethods[2], kMemberBytes, seed++);
    imploded.encrypted = imploded.singleUnit = true;
    rows.push_back(Row("encrypted imploded single unit, damaged early", imploded,
                       [&](Archive& a) { Spoil(a, 0, kMethods[2], false); }, 0));

    // Single units of several fetches: a read of their first bytes still
    // decodes every fetch.
    for (const Method* m : {&kMethods[0], &kMethods[5], &kMethods[4]}) {
        Member big = Shaped(*m, 3 << 20, seed++);
        big.singleUnit = true;
        rows.push_back(Row(std::string("3 MiB ") + m->name + " single unit, damaged late", big,
                           [&](Archive& a) { Spoil(a, 0, *m, true); }, 0));
    }
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Implode(const std::vector<uint8_t>& data) {
    return mpqwriter::Implode(data.data(), data.size(), false, 6);
}
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) { return mpqwriter::Deflate(data.data(), data.size()); }
std::vector<uint8_t> Bzip2(const std::vector<uint8_t>& data) { return mpqwriter::Bzip2(data.data(), data.size()); }

// Single units made by hand, each stage's stream sound, but one holding
// bytes behind the end of the stage it feeds: every stage must end where
// the next one does.
void AddStageRows(std::vector<DamagedPiece>& rows) {
    // Large enough that the bytes behind an end still leave each piece
    // shorter than the member: else it would be raw.
    const std::vector<uint8_t> data = TestBytes(64 * 1024, 40, true);
    const std::vector<uint8_t> junk = TestBytes(20000, 41, true);
    const std::vector<uint8_t> fewJunk(junk.begin(), junk.begin() + 7);
    auto unit = [&](const std::string& what, uint8_t method, const std::vector<uint8_t>& stream) {
        const std::vector<uint8_t> piece = Concat({method}, stream);
        if (piece.size() >= data.size()) throw std::logic_error("damaged piece table: " + what + " is not packed");
        rows.push_back(
            {what, Claiming(kName, piece, true, storm::BLOCK_COMPRESSED, uint32_t(data.size())), kName, data, 0,
             uint32_t(data.size()), kSectorBytes});
    };
    const uint8_t zlibImplode = storm::METHOD_ZLIB | storm::METHOD_IMPLODE;
    unit("0x0A single unit: 7 bytes behind the zlib stream inside the explode stream", zlibImplode,
         Implode(Concat(Deflate(data), fewJunk)));
    unit("0x1A single unit: 7 bytes behind the zlib stream inside the explode stream", zlibImplode | storm::METHOD_BZIP2,
         Bzip2(Implode(Concat(Deflate(data), fewJunk))));
    unit("0x18 single unit: 20000 bytes behind the explode stream inside the bzip2 stream",
         storm::METHOD_IMPLODE | storm::METHOD_BZIP2, Bzip2(Concat(Implode(data), junk)));
}

uint8_t Pattern(size_t i) { return uint8_t(0x80 | (i * 29 + 7)); }

void CheckRow(const DamagedPiece& row, ReaderUnderTest& reader, const std::string& path) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(mpqwriter::WriteFileBytes(path, row.bytes)) << path;
    ASSERT_TRUE(reader.OpenArchive(path));
    uint32_t size = 0;
    const bool found = reader.OpenMember(row.name.c_str(), &size);
    EXPECT_TRUE(found);
    if (found) {
        EXPECT_EQ(size, row.data.size());
        std::vector<uint8_t> buffer(row.data.size() + kBeyond);
        for (uint32_t count : DamagedPieceCounts(row)) {
            SCOPED_TRACE(testing::Message() << "count " << count);
            for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = Pattern(i);
            uint32_t read = 0xDEADBEEF;
            const bool ok = reader.ReadMember(buffer.data(), count, &read);
            EXPECT_EQ(ok, count <= row.pieceStart) << (ok ? "read a damaged piece as good" : "failed short of the damage");
            // From here on the buffer must hold the caller's bytes as they were.
            size_t untouched = count;
            if (ok) {
                EXPECT_EQ(read, count);
                EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + count, row.data.begin()))
                    << "read bytes that are not the member's";
            } else {
                EXPECT_EQ(read, 0u) << "a failed read reported bytes";
                // What it wrote is cleared, and it writes from the start, no
                // further than the damaged piece.
                untouched = 0;
                while (untouched < count && buffer[untouched] == 0) ++untouched;
                EXPECT_LE(untouched, std::min(count, row.pieceEnd)) << "cleared bytes behind the damaged piece";
            }
            for (size_t i = untouched; i < buffer.size(); ++i) {
                if (buffer[i] != Pattern(i)) {
                    ADD_FAILURE() << (ok || i >= count ? "a byte it was not asked for changed at "
                                                       : "a byte the failed read wrote is left at ")
                                  << i;
                    break;
                }
            }
        }
        reader.CloseMember();
    }
    reader.CloseArchive();
}

}  // namespace

std::vector<DamagedPiece> DamagedPieces() {
    std::vector<DamagedPiece> rows;
    AddFlippedRows(rows);
    AddStageRows(rows);
    return rows;
}

std::vector<uint32_t> DamagedPieceCounts(const DamagedPiece& row) {
    const uint32_t size = uint32_t(row.data.size());
    const uint32_t s = row.sectorSize;
    const uint32_t p = row.pieceStart;
    std::vector<uint32_t> counts = {0, 1, 100, s - 1, s, s + 1, p, p + 1, p + 100, size / 2, size - 1, size};
    if (p != 0) counts.push_back(p - 1);
    counts.erase(std::remove_if(counts.begin(), counts.end(), [size](uint32_t c) { return c > size; }), counts.end());
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

void CheckDamagedPieces(ReaderUnderTest& reader, const std::string& path) {
    const std::vector<DamagedPiece> rows = DamagedPieces();
    for (const DamagedPiece& row : rows) CheckRow(row, reader, path);
    std::remove(path.c_str());
    std::printf("%u damaged pieces tried\n", unsigned(rows.size()));
}

}  // namespace reliability
