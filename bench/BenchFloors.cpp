// The floors: list hashing, table spans and sector decoding from memory.
#include "bench/BenchFloors.h"

#include "archive/ListLines.h"

#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"

#include <bzlib.h>
#include <libdeflate.h>

#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

const uint32_t kHashStart = 0x7FED7FED, kHashStartB = 0xEEEEEEEE;

// Each byte as the hashes see it: letters upper case, '/' as '\\'.
struct Folding {
    uint8_t byte[256];
    // Folding is worked out once for all 256 values, so the hash loops need one table read a byte
    // and no comparisons.
    Folding() {
        for (unsigned c = 0; c < 256; ++c)
            byte[c] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : (c == '/' ? '\\' : c));
    }
};
// Filled during static initialisation, so nothing here may hash from another file's static
// constructor, which could run earlier.
const Folding folding;

// The second name check over one line's bytes, CR dropped.
uint32_t SecondCheck(const uint8_t* line, const uint8_t* end) {
    // Each hash reads its own stretch of 256 words: HashLines uses those at 0 and 256, this check
    // those at 512.
    const uint32_t* table = storm::CryptTable() + 512;
    uint32_t a = kHashStart, b = kHashStartB;
    for (; line != end; ++line) {
        if (*line == '\r') continue;
        const uint32_t c = folding.byte[*line];
        a = table[c] ^ (a + b);
        b = c + a + b + (b << 5) + 3;
    }
    return a;
}

// Every line's index hash and first check, handed with the line's bytes and
// number to `onLine(line, lineEnd, lineNumber, index, nameA)`; returns the
// sum of what it gives.
template <typename OnLine>
uint32_t HashLines(const uint8_t* list, size_t size, OnLine&& onLine) {
    // Two independent hashes advance together over the same bytes, a0 with b0 for the index and a1
    // with b1 for the first check. In each pair the new a goes into the next b, so the order of
    // the two statements matters.
    const uint32_t* table = storm::CryptTable();
    uint32_t a0 = kHashStart, b0 = kHashStartB, a1 = kHashStart, b1 = kHashStartB;
    uint32_t sum = 0;
    size_t line = 0;
    size_t lineStart = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint32_t byte = list[i];
        // One comparison lets ordinary bytes through. Other low bytes, such as a tab (9), fail
        // both inner tests and are hashed like any other.
        if (byte <= '\r') {
            if (byte == '\r') continue;
            if (byte == '\n') {
                // Lines are handed over only at an LF, so bytes behind the last one add nothing to
                // the sum, just as WalkListLines never looks them up.
                sum += onLine(list + lineStart, list + i, line, a0, a1);
                ++line;
                lineStart = i + 1;
                a0 = a1 = kHashStart;
                b0 = b1 = kHashStartB;
                continue;
            }
        }
        const uint32_t c = folding.byte[byte];
        a0 = table[c] ^ (a0 + b0);
        b0 = c + a0 + b0 + (b0 << 5) + 3;
        a1 = table[256 + c] ^ (a1 + b1);
        b1 = c + a1 + b1 + (b1 << 5) + 3;
    }
    return sum;
}

// A line number past the end of the vector counts as a non-member.
bool IsMember(const std::vector<uint8_t>& members, size_t line) { return line < members.size() && members[line]; }

// Lowest byte first on any machine: 0x11223344 is stored as 44 33 22 11.
void StoreWord(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

}  // namespace

// Does the least work a lookup of every line needs: members holds the distance to each entry plus
// 1, so a member goes straight to its slot without probing. The returned sum depends on the hashes
// and on the words read from the table.
uint32_t LookUpListLines(const uint8_t* list, size_t size, const std::vector<uint8_t>& members,
                         const uint8_t* hashTable, uint32_t entries, size_t* found) {
    *found = 0;
    // Masking stands for a remainder only when entries is a power of two, which ListMembers checks
    // before it calls.
    const uint32_t mask = entries - 1;
    return HashLines(list, size, [&](const uint8_t* line, const uint8_t* end, size_t number, uint32_t index,
                                     uint32_t nameA) {
        uint32_t sum = index ^ nameA;
        // A line that is no member still costs one table read, at its home slot.
        if (!IsMember(members, number))
            return sum + (storm::LoadWord(hashTable + 16 * size_t(index & mask)) == nameA);
        // The mask wraps past the end: in a table of 8, home slot 7 with mark 3 means distance 2
        // and gives (7 + 2) & 7 = 1.
        const uint8_t* entry = hashTable + 16 * size_t((index + members[number] - 1) & mask);
        // The second check is computed only when the first one matches, so few lines are hashed
        // twice.
        if (storm::LoadWord(entry) == nameA && storm::LoadWord(entry + 4) == SecondCheck(line, end)) {
            sum += storm::LoadWord(entry + 12);
            ++*found;
        }
        return sum;
    });
}

// Gives each line that WalkListLines hands over one mark: 0 for no member, otherwise the distance
// from home slot to entry plus 1. LookUpListLines numbers every line that ends in LF, so the marks
// fit only a list without lines that WalkListLines skips.
bool ListMembers(const uint8_t* list, size_t size, const storm::Archive& archive, const uint8_t* hashTable,
                 uint32_t entries, std::vector<uint8_t>* members) {
    members->clear();
    // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8 and
    // is refused.
    bool good = entries != 0 && (entries & (entries - 1)) == 0;
    storm::BlockEntry block;
    WalkListLines(list, size, [&](const char* name) {
        uint8_t mark = 0;
        // After a failure no more names are looked up, but every line still gets its mark of 0.
        if (good && archive.Find(name, &block)) {
            const storm::NameHashes h = storm::HashForLookup(name);
            uint32_t distance = 0;
            for (; distance < 255; ++distance) {
                const uint8_t* entry = hashTable + 16 * size_t((h.index + distance) & (entries - 1));
                if (storm::LoadWord(entry) == h.nameA && storm::LoadWord(entry + 4) == h.nameB) break;
            }
            // Distances 0 to 254 become marks 1 to 255. At 255 the mark would wrap to 0 and read
            // as no member, so the whole result is refused instead.
            good = distance < 255;
            mark = uint8_t(distance + 1);
        }
        members->push_back(mark);
    });
    // A wrong distance would let the floor do less than a lookup, unseen.
    size_t found = 0;
    size_t marked = 0;
    if (good) LookUpListLines(list, size, *members, hashTable, entries, &found);
    for (uint8_t mark : *members) marked += mark != 0;
    return good && found == marked;
}

// Decrypts both tables in place, alternating between them while both have words left. Each table
// has its own decryptor and is fed in word order. With 8 hash words and 5 block words, five pairs
// are followed by hash words 5 to 7. Bytes behind the last whole word stay as they are.
void DecryptTables(uint8_t* hash, size_t hashBytes, uint8_t* block, size_t blockBytes) {
    storm::WordDecryptor hashCipher(storm::HashName("(hash table)", storm::HASH_FILE_KEY));
    storm::WordDecryptor blockCipher(storm::HashName("(block table)", storm::HASH_FILE_KEY));
    const size_t hashWords = hashBytes / 4, blockWords = blockBytes / 4;
    const size_t both = hashWords < blockWords ? hashWords : blockWords;
    size_t i = 0;
    for (; i < both; ++i) {
        StoreWord(hash + 4 * i, hashCipher.Next(storm::LoadWord(hash + 4 * i)));
        StoreWord(block + 4 * i, blockCipher.Next(storm::LoadWord(block + 4 * i)));
    }
    for (size_t j = i; j < hashWords; ++j) StoreWord(hash + 4 * j, hashCipher.Next(storm::LoadWord(hash + 4 * j)));
    for (size_t j = i; j < blockWords; ++j) StoreWord(block + 4 * j, blockCipher.Next(storm::LoadWord(block + 4 * j)));
}

// The header's table offsets count from the header, not from the start of the source. When the
// header cannot be read, spans is left untouched.
bool FindTableSpans(storm::ByteSource& source, const storm::Archive& archive, TableSpans* spans) {
    uint8_t header[32];
    if (!source.ReadAt(archive.HeaderPosition(), header, sizeof header)) return false;
    spans->hashPosition = archive.HeaderPosition() + storm::LoadWord(header + 0x10);
    spans->blockPosition = archive.HeaderPosition() + storm::LoadWord(header + 0x14);
    // Widened before multiplying: 0x10000000 entries of 16 bytes would wrap to 0 in 32 bits.
    spans->hashBytes = uint64_t(storm::LoadWord(header + 0x18)) * 16;
    spans->blockBytes = uint64_t(storm::LoadWord(header + 0x1C)) * 16;
    return true;
}

// Takes only members stored as compressed sectors behind an offset table, without encryption.
// Fields are set before the later checks, so decode only after this has returned true.
bool MemberSectors::Load(storm::ByteSource& source, const storm::Archive& archive, const char* name) {
    storm::BlockEntry block;
    if (!archive.Find(name, &block)) return false;
    if (block.flags & (storm::BLOCK_ENCRYPTED | storm::BLOCK_SINGLE_UNIT)) return false;
    if (!(block.flags & (storm::BLOCK_COMPRESSED | storm::BLOCK_IMPLODED))) return false;
    size_ = block.size;
    sectorSize_ = size_t(512) << archive.SectorShift();
    block_.resize(block.storedSize);
    if (!source.ReadAt(block.position, block_.data(), block_.size())) return false;

    // Rounds up: 10000 bytes in sectors of 4096 make 14095 / 4096 = 3 sectors.
    const size_t sectors = (size_ + sectorSize_ - 1) / sectorSize_;
    // The table has one offset more than there are sectors, since each sector ends where the next
    // begins; 3 sectors need 16 bytes.
    if ((sectors + 1) * 4 > block_.size()) return false;
    pieces_.clear();
    for (size_t i = 0; i < sectors; ++i) {
        const uint32_t from = storm::LoadWord(&block_[4 * i]);
        const uint32_t to = storm::LoadWord(&block_[4 * i + 4]);
        if (to < from || to > block_.size()) return false;
        const size_t start = i * sectorSize_;
        // The last sector holds only the rest: 10000 - 8192 = 1808 bytes.
        pieces_.push_back(Piece{from, to - from, size_ - start < sectorSize_ ? size_ - start : sectorSize_});
    }
    return true;
}

// The buffer at out must have room for the member's full size. A sector stored at its full length
// is copied as it is. After one failed decode no other is tried, and the result stays false.
template <typename Decode> bool MemberSectors::DecodeAll(uint8_t* out, Decode decode) const {
    bool good = true;
    uint8_t* at = out;
    for (const Piece& piece : pieces_) {
        const uint8_t* in = block_.data() + piece.offset;
        if (piece.stored == piece.holds)
            std::memcpy(at, in, piece.holds);
        else
            good = good && decode(in, piece.stored, at, piece.holds);
        at += piece.holds;
    }
    return good;
}

// Kept blocks are freed whatever their inUse says, since giving one back only marks it.
MemberSectors::~MemberSectors() {
    if (decompressor_) libdeflate_free_decompressor(decompressor_);
    for (KeptBlock& block : bzip2Blocks_) std::free(block.memory);
}

// The decompressor is made at the first call and kept for later ones. If it cannot be had, this
// call fails and the next one tries again.
bool MemberSectors::InflateAll(uint8_t* out) {
    if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
    libdeflate_decompressor* decompressor = decompressor_;
    return decompressor && DecodeAll(out, [decompressor](const uint8_t* in, size_t stored, uint8_t* at, size_t holds) {
        // The first byte names the method and the zlib stream follows it. With a null size
        // pointer, libdeflate accepts only output of exactly the expected length.
        return in[0] == storm::METHOD_ZLIB &&
               libdeflate_zlib_decompress(decompressor, in + 1, stored - 1, at, holds, nullptr) == LIBDEFLATE_SUCCESS;
    });
}

// Allocation callback for bzip2. A free block is reused only at exactly the same size, so sectors
// that ask for the same sizes share their memory without another malloc.
void* MemberSectors::TakeBzip2Block(void* self, int items, int size) {
    std::vector<KeptBlock>& blocks = static_cast<MemberSectors*>(self)->bzip2Blocks_;
    const size_t bytes = size_t(items) * size_t(size);
    for (KeptBlock& block : blocks) {
        if (!block.inUse && block.bytes == bytes) {
            block.inUse = true;
            return block.memory;
        }
    }
    void* memory = std::malloc(bytes);
    if (memory) blocks.push_back(KeptBlock{memory, bytes, true});
    return memory;
}

void MemberSectors::GiveBzip2Block(void* self, void* memory) {
    for (KeptBlock& block : static_cast<MemberSectors*>(self)->bzip2Blocks_) {
        if (block.memory == memory) block.inUse = false;
    }
}

bool MemberSectors::Bunzip2All(uint8_t* out) {
    return DecodeAll(out, [this](const uint8_t* in, size_t stored, uint8_t* at, size_t holds) {
        if (in[0] != storm::METHOD_BZIP2) return false;
        bz_stream stream = {};
        stream.bzalloc = TakeBzip2Block;
        stream.bzfree = GiveBzip2Block;
        stream.opaque = this;
        // Every sector is a bzip2 stream of its own and needs a fresh start.
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return false;
        stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in + 1));
        stream.avail_in = unsigned(stored - 1);
        stream.next_out = reinterpret_cast<char*>(at);
        stream.avail_out = unsigned(holds);
        // All input and the full output space are there from the start, so a single call must
        // reach the end of the stream and fill the sector exactly.
        const bool ended = BZ2_bzDecompress(&stream) == BZ_STREAM_END && stream.avail_out == 0;
        // Runs after a failed decode too, so that the blocks go back for the next sector.
        BZ2_bzDecompressEnd(&stream);
        return ended;
    });
}

}  // namespace bench
