// Member reading. Stored bytes are fetched in few large reads; sectors are
// decoded straight into the caller's buffer, except a last sector that the
// caller wants only part of, which goes through a scratch buffer so nothing
// is written past the caller's count.
#include "storm/MemberReader.h"

#include "storm/Explode.h"
#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"
#include "storm/OwnedArray.h"

#include <zlib.h>

#include <cstring>

namespace storm {
namespace {

// Compressed sectors are fetched this many bytes at a time (or one whole
// sector, when a sector is larger). Small beside the caller's buffer, so a
// read needs little more memory than the member itself; large enough that
// the calls to the source cost nothing beside the decoding.
const size_t kFetchBytes = 256 * 1024;

const uint8_t kSupportedMethods = kMethodZlib | kMethodImplode;

// One inflate stream, reset for each sector.
class Inflater {
public:
    Inflater() { std::memset(&stream_, 0, sizeof stream_); }
    ~Inflater() {
        if (ready_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // True when the stream gives exactly `size` bytes and then ends.
    bool Run(const uint8_t* in, size_t inSize, uint8_t* out, size_t size) {
        if (!ready_) {
            if (inflateInit(&stream_) != Z_OK) return false;
            ready_ = true;
        } else if (inflateReset(&stream_) != Z_OK) {
            return false;
        }
        stream_.next_in = const_cast<Bytef*>(in);
        stream_.avail_in = uInt(inSize);
        stream_.next_out = out;
        stream_.avail_out = uInt(size);
        return inflate(&stream_, Z_FINISH) == Z_STREAM_END && stream_.avail_out == 0;
    }

private:
    z_stream stream_;
    bool ready_ = false;
};

bool ExplodeExactly(const uint8_t* in, size_t inSize, uint8_t* out, size_t size) {
    size_t produced = 0;
    return Explode(in, inSize, out, size, &produced) == ExplodeResult::Done && produced == size;
}

// What one read needs besides the caller's buffer.
struct Workspace {
    Inflater inflater;
    OwnedArray<uint8_t> middle;  // between the two stages of an imploded zlib stream
};

// Turns one stored piece (already decrypted) into exactly `size` bytes at
// `out`. A piece as long as its bytes is raw; a shorter one is compressed.
ReadResult DecodePiece(const uint8_t* piece, size_t pieceSize, uint32_t flags, uint8_t* out, size_t size,
                       Workspace& work) {
    if (pieceSize == size) {
        std::memcpy(out, piece, size);
        return ReadResult::Ok;
    }
    if (pieceSize > size) return ReadResult::Corrupt;

    if (flags & kBlockImploded)
        return ExplodeExactly(piece, pieceSize, out, size) ? ReadResult::Ok : ReadResult::Corrupt;

    if (pieceSize == 0) return ReadResult::Corrupt;
    const uint8_t method = piece[0];
    const uint8_t* payload = piece + 1;
    const size_t payloadSize = pieceSize - 1;
    if (method & ~kSupportedMethods) return ReadResult::Unsupported;

    bool good = false;
    switch (method) {
        case kMethodZlib:
            good = work.inflater.Run(payload, payloadSize, out, size);
            break;
        case kMethodImplode:
            good = ExplodeExactly(payload, payloadSize, out, size);
            break;
        case kMethodZlib | kMethodImplode: {
            // Undone in the format's order: explode first, then inflate. The
            // middle stage is the zlib stream of these bytes; twice their
            // size is a generous bound for it.
            const size_t middleCapacity = 2 * size + 64;
            if (!work.middle.Reserve(middleCapacity)) return ReadResult::NoMemory;
            size_t middleSize = 0;
            good = Explode(payload, payloadSize, work.middle.Get(), middleCapacity, &middleSize) ==
                       ExplodeResult::Done &&
                   work.inflater.Run(work.middle.Get(), middleSize, out, size);
            break;
        }
        default:
            good = false;  // no method at all: a short piece cannot be raw
            break;
    }
    return good ? ReadResult::Ok : ReadResult::Corrupt;
}

bool IsPacked(uint32_t flags) { return (flags & (kBlockImploded | kBlockCompressed)) != 0; }

// The whole member as one piece at the block's start.
ReadResult ReadSingleUnit(ByteSource& source, const BlockEntry& block, uint32_t key, uint8_t* out, uint32_t count) {
    const uint32_t size = block.size;
    const bool encrypted = (block.flags & kBlockEncrypted) != 0;
    const bool raw = block.storedSize >= size || !IsPacked(block.flags);
    if (raw && block.storedSize < size) return ReadResult::Corrupt;

    // Raw and plain: the caller's bytes are simply the first ones. Raw and
    // encrypted but whole: decrypted in place.
    if (raw && (!encrypted || count == size)) {
        if (!source.ReadAt(block.position, out, count)) return ReadResult::SourceError;
        if (encrypted) DecryptBytes(out, count, key);
        return ReadResult::Ok;
    }

    // Raw and encrypted in part: the cipher runs word by word from the
    // start, so the words that cover the count decrypt on their own.
    OwnedArray<uint8_t> piece;
    const uint64_t coveringWords = (uint64_t(count) + 3) / 4 * 4;
    const uint32_t pieceSize = raw ? uint32_t(coveringWords < size ? coveringWords : size) : block.storedSize;
    if (!piece.Allocate(pieceSize)) return ReadResult::NoMemory;
    if (!source.ReadAt(block.position, piece.Get(), pieceSize)) return ReadResult::SourceError;
    if (encrypted) DecryptBytes(piece.Get(), pieceSize, key);
    if (raw) {
        std::memcpy(out, piece.Get(), count);
        return ReadResult::Ok;
    }

    Workspace work;
    if (count == size) return DecodePiece(piece.Get(), pieceSize, block.flags, out, size, work);
    OwnedArray<uint8_t> whole;
    if (!whole.Allocate(size)) return ReadResult::NoMemory;
    const ReadResult result = DecodePiece(piece.Get(), pieceSize, block.flags, whole.Get(), size, work);
    if (result == ReadResult::Ok) std::memcpy(out, whole.Get(), count);
    return result;
}

// Neither compressed nor imploded: sector i lies raw at i * sectorSize.
ReadResult ReadStoredSectors(ByteSource& source, const BlockEntry& block, uint32_t key, uint8_t* out,
                             uint32_t count, size_t sectorSize) {
    if (block.storedSize < block.size) return ReadResult::Corrupt;
    const bool encrypted = (block.flags & kBlockEncrypted) != 0;
    if (!encrypted) return source.ReadAt(block.position, out, count) ? ReadResult::Ok : ReadResult::SourceError;

    // Whole sectors are read straight into the caller's buffer; a last one
    // cut short by the count is read whole into scratch, since its final
    // word may be cut.
    const uint64_t whole = count == block.size ? count : uint64_t(count) / sectorSize * sectorSize;
    if (whole != 0 && !source.ReadAt(block.position, out, size_t(whole))) return ReadResult::SourceError;
    uint32_t sector = 0;
    for (uint64_t at = 0; at < whole; at += sectorSize, ++sector) {
        const uint64_t left = whole - at;
        DecryptBytes(out + at, size_t(left < sectorSize ? left : sectorSize), key + sector);
    }
    if (whole == count) return ReadResult::Ok;

    const uint64_t sectorLeft = uint64_t(block.size) - whole;
    const size_t sectorBytes = size_t(sectorLeft < sectorSize ? sectorLeft : sectorSize);
    OwnedArray<uint8_t> scratch;
    if (!scratch.Allocate(sectorBytes)) return ReadResult::NoMemory;
    if (!source.ReadAt(block.position + whole, scratch.Get(), sectorBytes)) return ReadResult::SourceError;
    DecryptBytes(scratch.Get(), sectorBytes, key + sector);
    std::memcpy(out + whole, scratch.Get(), size_t(count - whole));
    return ReadResult::Ok;
}

// Compressed or imploded: a sector table of n + 1 offsets (n + 2 with
// checksums) leads the block.
ReadResult ReadPackedSectors(ByteSource& source, const BlockEntry& block, uint32_t key, uint8_t* out,
                             uint32_t count, size_t sectorSize) {
    const uint32_t size = block.size;
    const bool encrypted = (block.flags & kBlockEncrypted) != 0;
    const uint64_t sectors = (uint64_t(size) + sectorSize - 1) / sectorSize;
    const uint64_t tableWords = sectors + ((block.flags & kBlockSectorChecksums) ? 2 : 1);
    const uint64_t tableBytes = tableWords * 4;
    if (tableBytes > block.storedSize) return ReadResult::Corrupt;

    OwnedArray<uint32_t> offsets;
    if (!offsets.Allocate(size_t(tableWords))) return ReadResult::NoMemory;
    uint8_t* rawTable = reinterpret_cast<uint8_t*>(offsets.Get());
    if (!source.ReadAt(block.position, rawTable, size_t(tableBytes))) return ReadResult::SourceError;
    if (encrypted) DecryptBytes(rawTable, size_t(tableBytes), key - 1);
    for (size_t i = 0; i < tableWords; ++i) offsets[i] = LoadWord(rawTable + 4 * i);

    // In order, behind the table, inside the block, and no piece longer than
    // the bytes it holds. The checksum entry is only counted, never used.
    if (offsets[0] < tableBytes) return ReadResult::Corrupt;
    for (uint64_t i = 0; i < sectors; ++i) {
        if (offsets[i + 1] < offsets[i]) return ReadResult::Corrupt;
        const uint64_t holds = uint64_t(size) - i * sectorSize < sectorSize ? uint64_t(size) - i * sectorSize
                                                                         : sectorSize;
        if (offsets[i + 1] - offsets[i] > holds) return ReadResult::Corrupt;
    }
    if (offsets[sectors] > block.storedSize) return ReadResult::Corrupt;

    const uint64_t needed = (uint64_t(count) + sectorSize - 1) / sectorSize;
    const uint64_t neededBytes = offsets[needed] - offsets[0];
    const uint64_t fetchLimit = kFetchBytes > sectorSize ? kFetchBytes : sectorSize;
    const size_t fetchCapacity = size_t(neededBytes < fetchLimit ? neededBytes : fetchLimit);
    OwnedArray<uint8_t> fetched;
    if (!fetched.Allocate(fetchCapacity)) return ReadResult::NoMemory;
    OwnedArray<uint8_t> scratch;
    Workspace work;

    uint64_t sector = 0;
    while (sector < needed) {
        // As many whole pieces as fit in one fetch; one always fits, since
        // no piece is longer than a sector.
        const uint32_t fetchStart = offsets[sector];
        uint64_t last = sector + 1;
        while (last < needed && offsets[last + 1] - fetchStart <= fetchCapacity) ++last;
        const size_t fetchBytes = offsets[last] - fetchStart;
        if (fetchBytes != 0 && !source.ReadAt(block.position + fetchStart, fetched.Get(), fetchBytes))
            return ReadResult::SourceError;

        for (; sector < last; ++sector) {
            uint8_t* piece = fetched.Get() + (offsets[sector] - fetchStart);
            const size_t pieceSize = offsets[sector + 1] - offsets[sector];
            if (encrypted) DecryptBytes(piece, pieceSize, key + uint32_t(sector));

            const uint64_t start = sector * sectorSize;
            const size_t holds = size_t(size - start < sectorSize ? size - start : sectorSize);
            const size_t wanted = size_t(count - start < holds ? count - start : holds);
            ReadResult result;
            if (wanted == holds) {
                result = DecodePiece(piece, pieceSize, block.flags, out + start, holds, work);
            } else {
                if (!scratch.Allocate(holds)) return ReadResult::NoMemory;
                result = DecodePiece(piece, pieceSize, block.flags, scratch.Get(), holds, work);
                if (result == ReadResult::Ok) std::memcpy(out + start, scratch.Get(), wanted);
            }
            if (result != ReadResult::Ok) return result;
        }
    }
    return ReadResult::Ok;
}

ReadResult Dispatch(ByteSource& source, const BlockEntry& block, unsigned sectorShift, const char* name,
                    uint8_t* out, uint32_t count) {
    if (block.flags & kBlockPatch) return ReadResult::Unsupported;
    if (count > block.size) return ReadResult::Corrupt;
    // A zero-length member is empty whatever its block says.
    if (count == 0) return ReadResult::Ok;
    if (!block.usable) return ReadResult::Corrupt;

    const size_t sectorSize = size_t(512) << sectorShift;
    const uint32_t key = (block.flags & kBlockEncrypted)
                             ? FileKey(name, (block.flags & kBlockFixKey) != 0, block.offset, block.size)
                             : 0;
    if (block.flags & kBlockSingleUnit) return ReadSingleUnit(source, block, key, out, count);
    if (!IsPacked(block.flags)) return ReadStoredSectors(source, block, key, out, count, sectorSize);
    return ReadPackedSectors(source, block, key, out, count, sectorSize);
}

}  // namespace

ReadResult ReadMember(ByteSource& source, const BlockEntry& block, unsigned sectorShift, const char* name,
                      uint8_t* out, uint32_t count) {
    const ReadResult result = Dispatch(source, block, sectorShift, name, out, count);
    // Whatever a failed read left behind is not the member's: clear it.
    if (result != ReadResult::Ok && count != 0) std::memset(out, 0, count);
    return result;
}

}  // namespace storm
