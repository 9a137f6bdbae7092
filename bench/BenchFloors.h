// The floors the benchmarks compare against: the least work each job needs,
// written plainly. Portable, so the native core benchmarks and the Windows
// programs time the same floor code.
#ifndef BENCH_BENCHFLOORS_H
#define BENCH_BENCHFLOORS_H

#include "storm/ByteSource.h"
#include "storm/MpqArchive.h"
#include "storm/OwnedArray.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_decompressor;

namespace bench {

// For every LF-ended line of a list (WalkListLines' lines), 0 when the
// archive holds no member of the name the line gives, else 1 + how many
// slots past the name's index its entry lies in `hashTable` (the archive's
// hash table, `entries` of them, decrypted). Worked out before a floor is
// timed: a floor does for these lines only the work of a name that is there.
// False when an entry lies more than 254 slots on, or when LookUpListLines
// with these marks would not find every member they mark.
bool ListMembers(const uint8_t* list, size_t size, const storm::Archive& archive, const uint8_t* hashTable,
                 uint32_t entries, std::vector<uint8_t>* members);

// The least a lookup of every line does, straight from the list's bytes
// (CR dropped, letters folded, '/' as '\'): for every LF-ended line the
// index hash and the first name check, and one read of a slot of the
// decrypted `hashTable` (`entries` of them): for a line that names no
// member, the slot the index hash gives, its first check compared; for a
// line that `members` marks, the slot where the member's entry lies, its
// first check compared, then the second check hashed and compared. Returns
// a sum of the hashes and the blocks found, so no work can be left out,
// and counts the entries that matched in `found`.
uint32_t LookUpListLines(const uint8_t* list, size_t size, const std::vector<uint8_t>& members,
                         const uint8_t* hashTable, uint32_t entries, size_t* found);

// Decrypts both tables in place, once read: with the read, the least any
// reader does to open an archive. Each table is one chain of the cipher,
// so the two are stepped side by side, a word of each in turn.
void DecryptTables(uint8_t* hash, size_t hashBytes, uint8_t* block, size_t blockBytes);

// Where an archive's two tables lie and how long they are, from its header.
struct TableSpans {
    uint64_t hashPosition;
    uint64_t hashBytes;
    uint64_t blockPosition;
    uint64_t blockBytes;
};
bool FindTableSpans(storm::ByteSource& source, const storm::Archive& archive, TableSpans* spans);
inline uint32_t HashEntries(const TableSpans& spans) { return uint32_t(spans.hashBytes / 16); }

// One member's sectors, loaded into memory as the archive stores them.
class MemberSectors {
public:
    MemberSectors() = default;
    ~MemberSectors();
    MemberSectors(const MemberSectors&) = delete;
    MemberSectors& operator=(const MemberSectors&) = delete;

    // Looks the member up and loads its block. False when it is missing,
    // not in sectors, or encrypted.
    bool Load(storm::ByteSource& source, const storm::Archive& archive, const char* name);
    uint32_t Size() const { return size_; }
    // Decodes every sector into `out` (Size() bytes), raw ones copied:
    // zlib sectors through libdeflate's zlib decompression, with one
    // decompressor for all of them.
    bool InflateAll(uint8_t* out);
    // bzip2 sectors, each through libbz2's stream decompression, its
    // memory kept from one sector to the next.
    bool Bunzip2All(uint8_t* out);

private:
    struct Piece {
        size_t offset;  // in block_
        size_t stored;
        size_t holds;
    };
    // Copies raw pieces and hands the others to
    // `decode(in, stored, out, holds)`, in order.
    template <typename Decode> bool DecodeAll(uint8_t* out, Decode decode) const;

    std::vector<uint8_t> block_;
    std::vector<Piece> pieces_;
    libdeflate_decompressor* decompressor_ = nullptr;
    // libbz2's blocks of the last sector, handed out again for the next.
    struct KeptBlock {
        void* memory;
        size_t bytes;
        bool inUse;
    };
    std::vector<KeptBlock> bzip2Blocks_;
    static void* TakeBzip2Block(void* self, int items, int size);
    static void GiveBzip2Block(void* self, void* memory);
    uint32_t size_ = 0;
    size_t sectorSize_ = 0;
};

}  // namespace bench

#endif
