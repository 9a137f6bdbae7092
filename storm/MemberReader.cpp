// Member reading. A read costs the bytes asked for and a fixed bound beside
// them, whatever sizes the archive claims: stored bytes go straight into the
// caller's buffer, sectors are decoded there, and a stream is decoded no
// further than the caller's count. Where only part of a stream is wanted, it
// runs through a bounded window (zlib's own, or the explode window) and only
// its first bytes are kept. zlib sectors wanted whole are inflated by
// libdeflate, bzip2 streams by libbz2 (storm/Bzip2Decoder.h), whose state
// (up to 3.7 MB, by the stream's block size) is part of the fixed bound.
#include "storm/MemberReader.h"

#include "storm/Bzip2Decoder.h"
#include "storm/Explode.h"
#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"
#include "storm/OwnedArray.h"
#include "storm/PieceSource.h"
#include "storm/WholeStreamInflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace storm {
namespace {

// Stored pieces are fetched this many bytes at a time (or one whole sector,
// when a sector is larger). Small beside the caller's buffer, so a read
// needs little more memory than the bytes it gives; large enough that the
// calls to the source cost nothing beside the decoding; and below the size
// from which a heap hands a freed block's pages back to the system (about
// 120 KiB under Wine), where every read's buffer would fault its pages in
// afresh. A multiple of the cipher's word.
const size_t FETCH_BYTES = 64 * 1024;

const uint8_t SUPPORTED_METHODS = METHOD_BZIP2 | METHOD_ZLIB | METHOD_IMPLODE;

// zlib takes its memory where the reader takes its own, so it fails the
// same way and is counted with the rest.
voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    const uint64_t bytes = uint64_t(items) * size;
    if (bytes > SIZE_MAX)
        return nullptr;
    return new (std::nothrow) uint8_t[size_t(bytes)];
}
void ZlibFree(voidpf, voidpf block) {
    delete[] static_cast<uint8_t*>(block);
}

// The output of an explode stream, taken through its window. Its input is
// what Exploder::Start was given, and then what `more` gives, if anything.
class ExplodedInput : public PieceSource {
public:
    ExplodedInput(Exploder& exploder, PieceSource* more) : exploder_(exploder), more_(more) {}
    ReadResult Next(const uint8_t** bytes, size_t* count) override {
        for (;;) {
            const ExplodeResult result = exploder_.Next(bytes, count);
            if (result == ExplodeResult::Done)
                return ReadResult::Ok;
            if (result != ExplodeResult::OutOfInput || !more_)
                return ReadResult::Corrupt;
            if (*count != 0)
                return ReadResult::Ok;  // more input is fetched at the next call
            const uint8_t* in = nullptr;
            size_t inSize = 0;
            const ReadResult got = more_->Next(&in, &inSize);
            if (got != ReadResult::Ok)
                return got;
            // No more: the decoder then takes the bytes it kept back.
            if (inSize == 0)
                more_ = nullptr;
            exploder_.More(in, inSize, inSize == 0);
        }
    }

private:
    Exploder& exploder_;
    PieceSource* more_;  // null once it has ended
};

// One inflate stream, reset for each piece.
class Inflater {
public:
    Inflater() {
        std::memset(&stream_, 0, sizeof stream_);
        stream_.zalloc = ZlibAlloc;
        stream_.zfree = ZlibFree;
    }
    ~Inflater() {
        if (ready_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates the stream `input` gives into `out`, keeping its first
    // `wanted` of `size` bytes. With all of them wanted the stream must
    // give exactly `size` and end; with fewer it is read no further.
    // `*produced` gets the bytes written to `out`, also on failure.
    ReadResult Run(PieceSource& input, uint8_t* out, size_t wanted, size_t size, size_t* produced) {
        *produced = 0;
        if (!Reset())
            return ReadResult::NoMemory;
        uint8_t spare = 0;  // catches a byte beyond `size`
        bool inputEnded = false;
        for (;;) {
            if (stream_.avail_in == 0 && !inputEnded) {
                const uint8_t* bytes = nullptr;
                size_t count = 0;
                const ReadResult got = input.Next(&bytes, &count);
                if (got != ReadResult::Ok)
                    return got;
                inputEnded = count == 0;
                stream_.next_in = const_cast<Bytef*>(bytes);
                stream_.avail_in = uInt(count);
            }
            const bool full = *produced == wanted;
            stream_.next_out = full ? &spare : out + *produced;
            stream_.avail_out = full ? 1 : uInt(wanted - *produced);
            const uInt inputBefore = stream_.avail_in;
            const size_t producedBefore = *produced;
            // Z_FINISH on every call: zlib then keeps no window copy when a
            // call ends the stream, and still resumes when one does not.
            const int status = inflate(&stream_, Z_FINISH);
            if (full) {
                if (stream_.avail_out == 0)
                    return ReadResult::Corrupt;
            } else {
                *produced = wanted - stream_.avail_out;
            }
            if (status == Z_STREAM_END)
                return *produced == size ? ReadResult::Ok : ReadResult::Corrupt;
            if (*produced == wanted && wanted < size)
                return ReadResult::Ok;
            if (status == Z_MEM_ERROR)
                return ReadResult::NoMemory;
            if (status != Z_OK && status != Z_BUF_ERROR)
                return ReadResult::Corrupt;
            const bool stuck = stream_.avail_in == inputBefore && *produced == producedBefore;
            if (inputEnded || (stuck && stream_.avail_in != 0))
                return ReadResult::Corrupt;  // cut short
        }
    }

private:
    bool Reset() {
        if (ready_)
            return inflateReset(&stream_) == Z_OK;
        ready_ = inflateInit(&stream_) == Z_OK;
        return ready_;
    }

    z_stream stream_;
    bool ready_ = false;
};

// What one read needs besides the caller's buffer.
struct Workspace {
    Inflater inflater;                  // zlib streams not wanted whole, or given a piece at a time
    WholeStreamInflater wholeInflater;  // zlib sectors wanted whole
    Bzip2Decoder bzip2;
    Exploder exploder;
    // Sectors hold what the sector size bounds; a single unit's size is
    // only a claim, and libdeflate cannot tell how far a stream that fails
    // wrote, so units are inflated by zlib, which can.
    bool sectored = false;
};

// The bytes of a packed stream: the first ones already in hand, then what
// `more` gives, when the stream did not fit in one fetch.
class StreamInput : public PieceSource {
public:
    StreamInput(const uint8_t* first, size_t firstSize, PieceSource* more)
        : first_(first), firstSize_(firstSize), more_(more) {}
    ReadResult Next(const uint8_t** bytes, size_t* count) override {
        if (!firstGiven_) {
            firstGiven_ = true;
            *bytes = first_;
            *count = firstSize_;
            return ReadResult::Ok;
        }
        if (!more_) {
            *bytes = first_;
            *count = 0;
            return ReadResult::Ok;
        }
        return more_->Next(bytes, count);
    }

private:
    const uint8_t* first_;
    size_t firstSize_;
    PieceSource* more_;
    bool firstGiven_ = false;
};

// Copies what `input` gives into `out`, keeping its first `wanted` of
// `size` bytes. With all of them wanted the stream must give exactly `size`
// and end; with fewer it is read no further.
ReadResult CopyInto(PieceSource& input, uint8_t* out, size_t wanted, size_t size, size_t* produced) {
    *produced = 0;
    for (;;) {
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        const ReadResult result = input.Next(&bytes, &count);
        const size_t kept = std::min(count, wanted - *produced);
        if (kept != 0)
            std::memcpy(out + *produced, bytes, kept);
        *produced += kept;
        // What goes wrong beyond the bytes wanted is not this read's (a
        // stream may be cut to the bytes they need).
        if (*produced == wanted && wanted < size)
            return ReadResult::Ok;
        if (result != ReadResult::Ok)
            return result;
        if (count > kept)
            return ReadResult::Corrupt;  // longer than its size
        if (count == 0)
            return *produced == size ? ReadResult::Ok : ReadResult::Corrupt;
    }
}

ReadResult DecodeBzip2(uint8_t method, const uint8_t* first, size_t firstSize, PieceSource* more,
                       uint8_t* out, size_t wanted, size_t size, Workspace& work, size_t* produced);

// The first `wanted` of the `size` bytes of a packed stream of `method`
// (the implode flag counts as METHOD_IMPLODE) into `out`. A whole explode
// stream in hand is decoded straight into `out`; otherwise explode runs
// through its window, and zlib streams through its own (a zlib sector
// wanted whole goes to libdeflate in one call).
ReadResult DecodeStream(uint8_t method, const uint8_t* first, size_t firstSize, PieceSource* more,
                        uint8_t* out, size_t wanted, size_t size, Workspace& work, size_t* produced) {
    *produced = 0;
    if (method == METHOD_LZMA || (method & ~SUPPORTED_METHODS))
        return ReadResult::Unsupported;
    if (method & METHOD_BZIP2)
        return DecodeBzip2(method, first, firstSize, more, out, wanted, size, work, produced);
    StreamInput input(first, firstSize, more);
    switch (method) {
    case METHOD_ZLIB:
        if (work.sectored && !more && wanted == size)
            return work.wholeInflater.Run(first, firstSize, out, size, produced);
        return work.inflater.Run(input, out, wanted, size, produced);
    case METHOD_IMPLODE: {
        if (!more && wanted == size) {
            const ExplodeResult result = Explode(first, firstSize, out, size, produced);
            return result == ExplodeResult::Done && *produced == size ? ReadResult::Ok : ReadResult::Corrupt;
        }
        if (work.exploder.Start(first, firstSize, !more) != ExplodeResult::Done)
            return ReadResult::Corrupt;
        ExplodedInput exploded(work.exploder, more);
        return CopyInto(exploded, out, wanted, size, produced);
    }
    case METHOD_ZLIB | METHOD_IMPLODE: {
        // Undone in the format's order: explode first, then inflate.
        // The zlib stream between them passes through the explode
        // window, so it is never held whole.
        if (work.exploder.Start(first, firstSize, !more) != ExplodeResult::Done)
            return ReadResult::Corrupt;
        ExplodedInput exploded(work.exploder, more);
        return work.inflater.Run(exploded, out, wanted, size, produced);
    }
    default:
        return ReadResult::Corrupt;  // no method at all: a short piece cannot be raw
    }
}

// A stream whose method byte holds bzip2: bzip2 is undone first. Stages
// behind it take its output a bounded piece at a time, as explode takes a
// single unit's fetches; read whole, bzip2's own stream must end with them.
ReadResult DecodeBzip2(uint8_t method, const uint8_t* first, size_t firstSize, PieceSource* more,
                       uint8_t* out, size_t wanted, size_t size, Workspace& work, size_t* produced) {
    *produced = 0;
    StreamInput input(first, firstSize, more);
    const uint8_t laterStages = method & ~METHOD_BZIP2;
    if (laterStages == 0)
        return work.bzip2.Run(input, out, wanted, size, produced);

    ReadResult result = work.bzip2.Begin(input);
    const uint8_t* head = nullptr;
    size_t headSize = 0;
    if (result == ReadResult::Ok)
        result = work.bzip2.Next(&head, &headSize);
    if (result != ReadResult::Ok)
        return result;
    if (work.exploder.Start(head, headSize, headSize == 0) != ExplodeResult::Done)
        return ReadResult::Corrupt;
    ExplodedInput exploded(work.exploder, &work.bzip2);
    result = laterStages & METHOD_ZLIB ? work.inflater.Run(exploded, out, wanted, size, produced)
                                       : CopyInto(exploded, out, wanted, size, produced);
    if (result != ReadResult::Ok || wanted < size)
        return result;
    return work.bzip2.ExpectEnd();
}

// Turns one stored piece (already decrypted) of `size` bytes into its first
// `wanted` bytes at `out`. A piece as long as its bytes is raw; a shorter
// one is compressed. `*produced` gets the bytes written, also on failure.
ReadResult DecodePiece(const uint8_t* piece, size_t pieceSize, uint32_t flags, uint8_t* out, size_t wanted,
                       size_t size, Workspace& work, size_t* produced) {
    *produced = 0;
    if (pieceSize == size) {
        std::memcpy(out, piece, wanted);
        *produced = wanted;
        return ReadResult::Ok;
    }
    if (pieceSize > size)
        return ReadResult::Corrupt;
    if (flags & BLOCK_IMPLODED)
        return DecodeStream(METHOD_IMPLODE, piece, pieceSize, nullptr, out, wanted, size, work, produced);
    if (pieceSize == 0)
        return ReadResult::Corrupt;
    return DecodeStream(piece[0], piece + 1, pieceSize - 1, nullptr, out, wanted, size, work, produced);
}

bool IsPacked(uint32_t flags) {
    return (flags & (BLOCK_IMPLODED | BLOCK_COMPRESSED)) != 0;
}

// Everything one read works with.
struct MemberRead {
    ByteSource& source;
    const BlockEntry& block;
    uint32_t key;  // the member's key, when it is encrypted
    uint8_t* out;
    uint32_t count;  // out's bytes, at most the member's
    size_t sectorSize;
    Workspace work;
    size_t written = 0;  // out's bytes from the start that this read may have written

    bool Encrypted() const { return (block.flags & BLOCK_ENCRYPTED) != 0; }
    // Reads stored bytes straight into out[at, at + bytes).
    bool ReadInto(uint64_t from, size_t at, size_t bytes) {
        written = std::max(written, at + bytes);
        return source.ReadAt(block.position + from, out + at, bytes);
    }
};

// Decrypts the whole words of `bytes` in place, going on from where the
// cipher stands.
void DecryptWords(WordDecryptor& cipher, uint8_t* p, size_t bytes) {
    for (size_t at = 0; at + 4 <= bytes; at += 4) {
        const uint32_t plain = cipher.Next(LoadWord(p + at));
        p[at] = uint8_t(plain);
        p[at + 1] = uint8_t(plain >> 8);
        p[at + 2] = uint8_t(plain >> 16);
        p[at + 3] = uint8_t(plain >> 24);
    }
}

// A single unit's stored bytes from the block's start, fetched a piece at
// a time and decrypted as they come. Next gives the pieces after the first.
class UnitInput : public PieceSource {
public:
    explicit UnitInput(MemberRead& read) : read_(read), cipher_(read.key) {}

    ReadResult Start() {
        if (!buffer_.Allocate(std::min<size_t>(FETCH_BYTES, read_.block.storedSize)))
            return ReadResult::NoMemory;
        return Fetch();
    }
    // The first piece, after Start.
    const uint8_t* First() const { return buffer_.Get(); }
    size_t FirstSize() const { return pieceBytes_; }

    ReadResult Next(const uint8_t** bytes, size_t* count) override {
        const ReadResult result = Fetch();
        *bytes = buffer_.Get();
        *count = result == ReadResult::Ok ? pieceBytes_ : 0;
        return result;
    }
    // True when the pieces fetched hold the whole unit.
    bool Ended() const { return fetched_ == read_.block.storedSize; }

private:
    ReadResult Fetch() {
        pieceBytes_ = std::min<uint64_t>(buffer_.Count(), read_.block.storedSize - fetched_);
        if (pieceBytes_ != 0 &&
            !read_.source.ReadAt(read_.block.position + fetched_, buffer_.Get(), pieceBytes_))
            return ReadResult::SourceError;
        fetched_ += pieceBytes_;
        if (read_.Encrypted())
            DecryptWords(cipher_, buffer_.Get(), pieceBytes_);
        return ReadResult::Ok;
    }

    MemberRead& read_;
    WordDecryptor cipher_;
    OwnedArray<uint8_t> buffer_;
    uint64_t fetched_ = 0;
    size_t pieceBytes_ = 0;
};

// A single unit kept as it is: the caller's bytes are the first ones.
ReadResult ReadRawUnit(MemberRead& r) {
    if (r.block.storedSize < r.block.size)
        return ReadResult::Corrupt;
    // Plain, or encrypted and read whole: straight into the caller's
    // buffer, decrypted there.
    if (!r.Encrypted() || r.count == r.block.size) {
        if (!r.ReadInto(0, 0, r.count))
            return ReadResult::SourceError;
        if (r.Encrypted())
            DecryptBytes(r.out, r.count, r.key);
        return ReadResult::Ok;
    }
    // Encrypted in part: the cipher runs word by word from the start, so
    // the words before the count decrypt in place, and the word the count
    // cuts is decrypted apart. Fewer than four bytes at the member's end
    // are not encrypted.
    const size_t words = r.count / 4 * 4;
    if (words != 0 && !r.ReadInto(0, 0, words))
        return ReadResult::SourceError;
    WordDecryptor cipher(r.key);
    DecryptWords(cipher, r.out, words);
    if (words == r.count)
        return ReadResult::Ok;
    uint8_t last[4];
    const size_t lastBytes = std::min<size_t>(4, r.block.size - words);
    if (!r.source.ReadAt(r.block.position + words, last, lastBytes))
        return ReadResult::SourceError;
    DecryptWords(cipher, last, lastBytes);
    std::memcpy(r.out + words, last, r.count - words);
    r.written = r.count;
    return ReadResult::Ok;
}

// A single unit that is compressed or imploded, fetched and decoded a
// piece at a time, so neither its stored bytes nor its stream is held whole.
ReadResult ReadPackedUnit(MemberRead& r) {
    UnitInput input(r);
    ReadResult result = input.Start();
    if (result != ReadResult::Ok)
        return result;
    size_t produced = 0;
    if (input.Ended()) {
        result = DecodePiece(input.First(), input.FirstSize(), r.block.flags, r.out, r.count, r.block.size,
                             r.work, &produced);
    } else if (r.block.flags & BLOCK_IMPLODED) {
        result = DecodeStream(METHOD_IMPLODE, input.First(), input.FirstSize(), &input, r.out, r.count,
                              r.block.size, r.work, &produced);
    } else {
        result = DecodeStream(input.First()[0], input.First() + 1, input.FirstSize() - 1, &input, r.out,
                              r.count, r.block.size, r.work, &produced);
    }
    r.written = produced;
    return result;
}

// The whole member as one piece at the block's start.
ReadResult ReadSingleUnit(MemberRead& r) {
    const bool raw = r.block.storedSize >= r.block.size || !IsPacked(r.block.flags);
    return raw ? ReadRawUnit(r) : ReadPackedUnit(r);
}

// Neither compressed nor imploded: sector i lies raw at i * sectorSize.
ReadResult ReadStoredSectors(MemberRead& r) {
    if (r.block.storedSize < r.block.size)
        return ReadResult::Corrupt;
    if (!r.Encrypted())
        return r.ReadInto(0, 0, r.count) ? ReadResult::Ok : ReadResult::SourceError;

    // Whole sectors are read straight into the caller's buffer; a last one
    // cut short by the count is read whole into scratch, since its final
    // word may be cut.
    const size_t sectorSize = r.sectorSize;
    const uint64_t whole = r.count == r.block.size ? r.count : uint64_t(r.count) / sectorSize * sectorSize;
    if (whole != 0 && !r.ReadInto(0, 0, size_t(whole)))
        return ReadResult::SourceError;
    uint32_t sector = 0;
    for (uint64_t at = 0; at < whole; at += sectorSize, ++sector)
        DecryptBytes(r.out + at, size_t(std::min<uint64_t>(whole - at, sectorSize)), r.key + sector);
    if (whole == r.count)
        return ReadResult::Ok;

    const size_t sectorBytes = size_t(std::min<uint64_t>(uint64_t(r.block.size) - whole, sectorSize));
    OwnedArray<uint8_t> scratch;
    if (!scratch.Allocate(sectorBytes))
        return ReadResult::NoMemory;
    if (!r.source.ReadAt(r.block.position + whole, scratch.Get(), sectorBytes))
        return ReadResult::SourceError;
    DecryptBytes(scratch.Get(), sectorBytes, r.key + sector);
    std::memcpy(r.out + whole, scratch.Get(), size_t(r.count - whole));
    r.written = r.count;
    return ReadResult::Ok;
}

// Compressed or imploded: a sector table of n + 1 offsets (n + 2 with
// checksums) leads the block. Only the offsets of the sectors the count
// reaches are read.
ReadResult ReadPackedSectors(MemberRead& r) {
    r.work.sectored = true;
    const uint32_t size = r.block.size;
    const size_t sectorSize = r.sectorSize;
    const uint64_t sectors = (uint64_t(size) + sectorSize - 1) / sectorSize;
    const uint64_t tableBytes = (sectors + ((r.block.flags & BLOCK_SECTOR_CHECKSUMS) ? 2 : 1)) * 4;
    if (tableBytes > r.block.storedSize)
        return ReadResult::Corrupt;

    const uint64_t needed = (uint64_t(r.count) + sectorSize - 1) / sectorSize;
    const size_t neededWords = size_t(needed + 1);
    OwnedArray<uint32_t> offsets;
    if (!offsets.Allocate(neededWords))
        return ReadResult::NoMemory;
    uint8_t* rawTable = reinterpret_cast<uint8_t*>(offsets.Get());
    if (!r.source.ReadAt(r.block.position, rawTable, neededWords * 4))
        return ReadResult::SourceError;
    if (r.Encrypted())
        DecryptBytes(rawTable, neededWords * 4, r.key - 1);
    for (size_t i = 0; i < neededWords; ++i)
        offsets[i] = LoadWord(rawTable + 4 * i);

    // In order, behind the table, inside the block, and no piece longer than
    // the bytes it holds.
    if (offsets[0] < tableBytes)
        return ReadResult::Corrupt;
    for (uint64_t i = 0; i < needed; ++i) {
        if (offsets[i + 1] < offsets[i])
            return ReadResult::Corrupt;
        if (offsets[i + 1] - offsets[i] > std::min<uint64_t>(uint64_t(size) - i * sectorSize, sectorSize))
            return ReadResult::Corrupt;
    }
    if (offsets[needed] > r.block.storedSize)
        return ReadResult::Corrupt;

    const uint64_t neededBytes = offsets[needed] - offsets[0];
    const size_t fetchCapacity = size_t(std::min<uint64_t>(neededBytes, std::max(FETCH_BYTES, sectorSize)));
    OwnedArray<uint8_t> fetched;
    if (!fetched.Allocate(fetchCapacity))
        return ReadResult::NoMemory;

    uint64_t sector = 0;
    while (sector < needed) {
        // As many whole pieces as fit in one fetch; one always fits, since
        // no piece is longer than a sector.
        const uint32_t fetchStart = offsets[sector];
        uint64_t last = sector + 1;
        while (last < needed && offsets[last + 1] - fetchStart <= fetchCapacity)
            ++last;
        const size_t fetchBytes = offsets[last] - fetchStart;
        if (fetchBytes != 0 && !r.source.ReadAt(r.block.position + fetchStart, fetched.Get(), fetchBytes))
            return ReadResult::SourceError;

        for (; sector < last; ++sector) {
            uint8_t* piece = fetched.Get() + (offsets[sector] - fetchStart);
            const size_t pieceSize = offsets[sector + 1] - offsets[sector];
            if (r.Encrypted())
                DecryptBytes(piece, pieceSize, r.key + uint32_t(sector));

            const size_t start = size_t(sector * sectorSize);
            const size_t holds = std::min<size_t>(size - start, sectorSize);
            const size_t wanted = std::min<size_t>(r.count - start, holds);
            size_t produced = 0;
            const ReadResult result =
                DecodePiece(piece, pieceSize, r.block.flags, r.out + start, wanted, holds, r.work, &produced);
            r.written = start + produced;
            if (result != ReadResult::Ok)
                return result;
        }
    }
    return ReadResult::Ok;
}

// The read itself: the member's bytes into r.out by the way its block packs them.
ReadResult ReadMemberBytes(MemberRead& r) {
    if (r.block.flags & BLOCK_PATCH)
        return ReadResult::Unsupported;
    if (r.count > r.block.size)
        return ReadResult::Corrupt;
    // A zero-length member is empty whatever its block says.
    if (r.count == 0)
        return ReadResult::Ok;
    if (!r.block.usable)
        return ReadResult::Corrupt;

    if (r.block.flags & BLOCK_SINGLE_UNIT)
        return ReadSingleUnit(r);
    if (!IsPacked(r.block.flags))
        return ReadStoredSectors(r);
    return ReadPackedSectors(r);
}

}  // namespace

ReadResult ReadMember(ByteSource& source, const BlockEntry& block, unsigned sectorShift, const char* name,
                      uint8_t* out, uint32_t count) {
    const uint32_t key = (block.flags & BLOCK_ENCRYPTED)
                             ? FileKey(name, (block.flags & BLOCK_FIX_KEY) != 0, block.offset, block.size)
                             : 0;
    MemberRead read{source, block, key, out, count, size_t(512) << sectorShift, {}};
    const ReadResult result = ReadMemberBytes(read);
    // What a failed read wrote is not the member's: clear it, and only it.
    if (result != ReadResult::Ok && read.written != 0)
        std::memset(out, 0, read.written);
    return result;
}

}  // namespace storm
