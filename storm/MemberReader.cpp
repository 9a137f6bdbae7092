// Member reading. A read costs the bytes asked for and a fixed bound beside
// them, whatever sizes the archive claims: stored bytes go straight into the
// caller's buffer, sectors are decoded there, and no piece behind the
// caller's count is decoded. Each piece the count reaches is decoded and
// checked whole before any of its bytes is given: a stream's end, its check
// value and its exact size are all at its end. Of a sector the count cuts,
// the bytes go to a scratch sector first; of a single unit, those past the
// count run through a bounded window and are thrown away. zlib sectors are
// inflated by libdeflate, bzip2 streams by libbz2 (storm/Bzip2Decoder.h),
// whose state (up to 3.7 MB, by the stream's block size) is part of the
// fixed bound.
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

// A single unit's bytes past the caller's count are inflated into a window
// of this many bytes, again and again, and thrown away.
const size_t DISCARD_BYTES = 64 * 1024;

// Sector offsets are read this many at a time, so the table of a member of
// millions of sectors is never held whole, while one read of the source
// still serves a thousand sectors.
const size_t TABLE_WINDOW = 1024;

const uint8_t SUPPORTED_METHODS = METHOD_BZIP2 | METHOD_ZLIB | METHOD_IMPLODE;

// zlib takes its memory where the reader takes its own, so it fails the
// same way and is counted with the rest.
voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    const uint64_t bytes = uint64_t(items) * size;
    if (bytes > SIZE_MAX) {
        return nullptr;
    }
    return new (std::nothrow) uint8_t[size_t(bytes)];
}
void ZlibFree(voidpf, voidpf block) {
    delete[] static_cast<uint8_t*>(block);
}

// The output of an explode stream, taken through its window. Its input is
// what Exploder::Start was given, and then what `moreInput` gives, if anything.
class ExplodedInput : public PieceSource {
public:
    ExplodedInput(Exploder& decoder, PieceSource* moreInput) : exploder(decoder), more(moreInput) {}
    ReadResult Next(const uint8_t** bytes, size_t* count) override {
        for (;;) {
            const ExplodeResult result = exploder.Next(bytes, count);
            if (result == ExplodeResult::Done) {
                return ReadResult::Ok;
            }
            if (result != ExplodeResult::OutOfInput || !more) {
                return ReadResult::Corrupt;
            }
            if (*count != 0) {
                return ReadResult::Ok;  // more input is fetched at the next call
            }
            const uint8_t* in = nullptr;
            size_t inSize = 0;
            const ReadResult got = more->Next(&in, &inSize);
            if (got != ReadResult::Ok) {
                return got;
            }
            // No more: the decoder then takes the bytes it kept back.
            if (inSize == 0) {
                more = nullptr;
            }
            exploder.More(in, inSize, inSize == 0);
        }
    }

private:
    Exploder& exploder;
    PieceSource* more;  // null once it has ended
};

// After the stage that takes `input` ended: Ok when `input` ends there too,
// giving no byte more.
ReadResult ExpectEnded(PieceSource& input) {
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    const ReadResult result = input.Next(&bytes, &count);
    if (result != ReadResult::Ok) {
        return result;
    }
    return count == 0 ? ReadResult::Ok : ReadResult::Corrupt;
}

// One inflate stream, reset for each piece.
class Inflater {
public:
    Inflater() {
        std::memset(&stream, 0, sizeof stream);
        stream.zalloc = ZlibAlloc;
        stream.zfree = ZlibFree;
    }
    ~Inflater() {
        if (ready) {
            inflateEnd(&stream);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates the whole stream `input` gives, which must give exactly
    // `size` bytes and end; its first `wanted` go to `out`, the rest through
    // a window that is thrown away. With `wholeInput` nothing may follow
    // the stream in `input`: it is the output of an earlier stage. Else
    // the bytes behind the stream's end are not looked at. `*produced`
    // gets the bytes written to `out`, also on failure.
    ReadResult Run(PieceSource& input, bool wholeInput, uint8_t* out, size_t wanted, size_t size,
                   size_t* produced) {
        *produced = 0;
        if (!Reset()) {
            return ReadResult::NoMemory;
        }
        if (wanted < size && !discard.Reserve(std::min(DISCARD_BYTES, size - wanted))) {
            return ReadResult::NoMemory;
        }
        uint8_t spare = 0;  // catches a byte beyond `size`
        size_t done = 0;    // bytes inflated, kept or not
        bool inputEnded = false;
        for (;;) {
            if (stream.avail_in == 0 && !inputEnded) {
                const uint8_t* bytes = nullptr;
                size_t count = 0;
                const ReadResult got = input.Next(&bytes, &count);
                if (got != ReadResult::Ok) {
                    return got;
                }
                inputEnded = count == 0;
                stream.next_in = const_cast<Bytef*>(bytes);
                stream.avail_in = uInt(count);
            }
            size_t room = 1;
            stream.next_out = &spare;
            if (done < wanted) {
                room = wanted - done;
                stream.next_out = out + done;
            } else if (done < size) {
                room = std::min(discard.Count(), size - done);
                stream.next_out = discard.Get();
            }
            stream.avail_out = uInt(room);
            const uInt inputBefore = stream.avail_in;
            // Z_FINISH on every call: zlib then keeps no window copy when a
            // call ends the stream, and still resumes when one does not.
            const int status = inflate(&stream, Z_FINISH);
            const size_t gave = room - stream.avail_out;
            if (done == size && gave != 0) {
                return ReadResult::Corrupt;  // longer than its size
            }
            done += gave;
            *produced = std::min(done, wanted);
            if (status == Z_STREAM_END) {
                if (done != size) {
                    return ReadResult::Corrupt;
                }
                return wholeInput && stream.avail_in != 0 ? ReadResult::Corrupt
                       : wholeInput                       ? ExpectEnded(input)
                                                          : ReadResult::Ok;
            }
            if (status == Z_MEM_ERROR) {
                return ReadResult::NoMemory;
            }
            if (status != Z_OK && status != Z_BUF_ERROR) {
                return ReadResult::Corrupt;
            }
            // No step is left: the input has ended, or zlib takes no more
            // of it.
            const bool stuck = stream.avail_in == inputBefore && gave == 0;
            if (stuck && (inputEnded || stream.avail_in != 0)) {
                return ReadResult::Corrupt;  // cut short
            }
        }
    }

private:
    bool Reset() {
        if (ready) {
            return inflateReset(&stream) == Z_OK;
        }
        ready = inflateInit(&stream) == Z_OK;
        return ready;
    }

    z_stream stream;
    bool ready = false;
    OwnedArray<uint8_t> discard;  // where the bytes past the count go
};

// What one read needs besides the caller's buffer.
struct Workspace {
    Inflater inflater;                  // zlib single units, and zlib behind explode
    WholeStreamInflater wholeInflater;  // zlib sectors
    Bzip2Decoder bzip2;
    Exploder exploder;
    // Sectors hold what the sector size bounds; a single unit's size is
    // only a claim, and libdeflate cannot tell how far a stream that fails
    // wrote, so units are inflated by zlib, which can.
    bool sectored = false;
};

// The bytes of a packed stream: the first ones already in hand, then what
// `moreInput` gives, when the stream did not fit in one fetch.
class StreamInput : public PieceSource {
public:
    StreamInput(const uint8_t* firstBytes, size_t firstByteCount, PieceSource* moreInput)
        : first(firstBytes), firstSize(firstByteCount), more(moreInput) {}
    ReadResult Next(const uint8_t** bytes, size_t* count) override {
        if (!firstGiven) {
            firstGiven = true;
            *bytes = first;
            *count = firstSize;
            return ReadResult::Ok;
        }
        if (!more) {
            *bytes = first;
            *count = 0;
            return ReadResult::Ok;
        }
        return more->Next(bytes, count);
    }

private:
    const uint8_t* first;
    size_t firstSize;
    PieceSource* more;
    bool firstGiven = false;
};

// Takes the whole stream `input` gives, which must give exactly `size`
// bytes and end, and copies its first `wanted` into `out`.
ReadResult CopyInto(PieceSource& input, uint8_t* out, size_t wanted, size_t size, size_t* produced) {
    *produced = 0;
    size_t done = 0;  // bytes taken, kept or not
    for (;;) {
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        const ReadResult result = input.Next(&bytes, &count);
        if (count > size - done) {
            return ReadResult::Corrupt;  // longer than its size
        }
        const size_t kept = std::min(count, wanted - *produced);
        if (kept != 0) {
            std::memcpy(out + *produced, bytes, kept);
        }
        *produced += kept;
        done += count;
        if (result != ReadResult::Ok) {
            return result;
        }
        if (count == 0) {
            return done == size ? ReadResult::Ok : ReadResult::Corrupt;
        }
    }
}

ReadResult DecodeBzip2(uint8_t method, const uint8_t* first, size_t firstSize, PieceSource* more,
                       uint8_t* out, size_t wanted, size_t size, Workspace& work, size_t* produced);

// The first `wanted` of the `size` bytes of a packed stream of `method`
// (the implode flag counts as METHOD_IMPLODE) into `out`, the stream
// decoded to its end and checked whole whatever `wanted` is. A whole
// explode stream in hand goes to Explode; otherwise explode runs through the
// workspace's window, and zlib streams through its own (a zlib sector wanted
// whole goes to libdeflate in one call).
ReadResult DecodeStream(uint8_t method, const uint8_t* first, size_t firstSize, PieceSource* more,
                        uint8_t* out, size_t wanted, size_t size, Workspace& work, size_t* produced) {
    *produced = 0;
    if (method == METHOD_LZMA || (method & ~SUPPORTED_METHODS)) {
        return ReadResult::Unsupported;
    }
    if (method & METHOD_BZIP2) {
        return DecodeBzip2(method, first, firstSize, more, out, wanted, size, work, produced);
    }
    StreamInput input(first, firstSize, more);
    switch (method) {
    case METHOD_ZLIB:
        if (work.sectored && !more && wanted == size) {
            return work.wholeInflater.Run(first, firstSize, out, size, produced);
        }
        return work.inflater.Run(input, false, out, wanted, size, produced);
    case METHOD_IMPLODE: {
        if (!more && wanted == size) {
            const ExplodeResult result = Explode(first, firstSize, out, size, produced);
            return result == ExplodeResult::Done && *produced == size ? ReadResult::Ok : ReadResult::Corrupt;
        }
        if (work.exploder.Start(first, firstSize, !more) != ExplodeResult::Done) {
            return ReadResult::Corrupt;
        }
        ExplodedInput exploded(work.exploder, more);
        return CopyInto(exploded, out, wanted, size, produced);
    }
    case METHOD_ZLIB | METHOD_IMPLODE: {
        // Undone in the format's order: explode first, then inflate.
        // The zlib stream between them passes through the explode
        // window, so it is never held whole; it is all the explode
        // stream holds.
        if (work.exploder.Start(first, firstSize, !more) != ExplodeResult::Done) {
            return ReadResult::Corrupt;
        }
        ExplodedInput exploded(work.exploder, more);
        return work.inflater.Run(exploded, true, out, wanted, size, produced);
    }
    default:
        return ReadResult::Corrupt;  // no method at all: a short piece cannot be raw
    }
}

// A stream whose method byte holds bzip2: bzip2 is undone first. Stages
// behind it take its output a bounded piece at a time, as explode takes a
// single unit's fetches, and bzip2's own stream must end where they end.
ReadResult DecodeBzip2(uint8_t method, const uint8_t* first, size_t firstSize, PieceSource* more,
                       uint8_t* out, size_t wanted, size_t size, Workspace& work, size_t* produced) {
    *produced = 0;
    StreamInput input(first, firstSize, more);
    const uint8_t laterStages = method & ~METHOD_BZIP2;
    if (laterStages == 0) {
        return work.bzip2.Run(input, out, wanted, size, produced);
    }

    ReadResult result = work.bzip2.Begin(input);
    const uint8_t* head = nullptr;
    size_t headSize = 0;
    if (result == ReadResult::Ok) {
        result = work.bzip2.Next(&head, &headSize);
    }
    if (result != ReadResult::Ok) {
        return result;
    }
    if (work.exploder.Start(head, headSize, headSize == 0) != ExplodeResult::Done) {
        return ReadResult::Corrupt;
    }
    ExplodedInput exploded(work.exploder, &work.bzip2);
    result = laterStages & METHOD_ZLIB ? work.inflater.Run(exploded, true, out, wanted, size, produced)
                                       : CopyInto(exploded, out, wanted, size, produced);
    if (result != ReadResult::Ok) {
        return result;
    }
    return ExpectEnded(work.bzip2);
}

// Turns one stored piece (already decrypted) of `size` bytes into its first
// `wanted` bytes at `out`. A piece as long as its bytes is raw; a shorter
// one is compressed, and decoded and checked whole. `*produced` gets the
// bytes written, also on failure.
ReadResult DecodePiece(const uint8_t* piece, size_t pieceSize, uint32_t flags, uint8_t* out, size_t wanted,
                       size_t size, Workspace& work, size_t* produced) {
    *produced = 0;
    if (pieceSize == size) {
        std::memcpy(out, piece, wanted);
        *produced = wanted;
        return ReadResult::Ok;
    }
    if (pieceSize > size) {
        return ReadResult::Corrupt;
    }
    if (flags & BLOCK_IMPLODED) {
        return DecodeStream(METHOD_IMPLODE, piece, pieceSize, nullptr, out, wanted, size, work, produced);
    }
    if (pieceSize == 0) {
        return ReadResult::Corrupt;
    }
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
    explicit UnitInput(MemberRead& memberRead) : read(memberRead), cipher(memberRead.key) {}

    ReadResult Start() {
        if (!buffer.Allocate(std::min<size_t>(FETCH_BYTES, read.block.storedSize))) {
            return ReadResult::NoMemory;
        }
        return Fetch();
    }
    // The first piece, after Start.
    const uint8_t* First() const { return buffer.Get(); }
    size_t FirstSize() const { return pieceBytes; }

    ReadResult Next(const uint8_t** bytes, size_t* count) override {
        const ReadResult result = Fetch();
        *bytes = buffer.Get();
        *count = result == ReadResult::Ok ? pieceBytes : 0;
        return result;
    }
    // True when the pieces fetched hold the whole unit.
    bool Ended() const { return fetched == read.block.storedSize; }

private:
    ReadResult Fetch() {
        pieceBytes = std::min<uint64_t>(buffer.Count(), read.block.storedSize - fetched);
        if (pieceBytes != 0 && !read.source.ReadAt(read.block.position + fetched, buffer.Get(), pieceBytes)) {
            return ReadResult::SourceError;
        }
        fetched += pieceBytes;
        if (read.Encrypted()) {
            DecryptWords(cipher, buffer.Get(), pieceBytes);
        }
        return ReadResult::Ok;
    }

    MemberRead& read;
    WordDecryptor cipher;
    OwnedArray<uint8_t> buffer;
    uint64_t fetched = 0;
    size_t pieceBytes = 0;
};

// A single unit kept as it is: the caller's bytes are the first ones.
ReadResult ReadRawUnit(MemberRead& r) {
    if (r.block.storedSize < r.block.size) {
        return ReadResult::Corrupt;
    }
    // Plain, or encrypted and read whole: straight into the caller's
    // buffer, decrypted there.
    if (!r.Encrypted() || r.count == r.block.size) {
        if (!r.ReadInto(0, 0, r.count)) {
            return ReadResult::SourceError;
        }
        if (r.Encrypted()) {
            DecryptBytes(r.out, r.count, r.key);
        }
        return ReadResult::Ok;
    }
    // Encrypted in part: the cipher runs word by word from the start, so
    // the words before the count decrypt in place, and the word the count
    // cuts is decrypted apart. Fewer than four bytes at the member's end
    // are not encrypted.
    const size_t words = r.count / 4 * 4;
    if (words != 0 && !r.ReadInto(0, 0, words)) {
        return ReadResult::SourceError;
    }
    WordDecryptor cipher(r.key);
    DecryptWords(cipher, r.out, words);
    if (words == r.count) {
        return ReadResult::Ok;
    }
    uint8_t last[4];
    const size_t lastBytes = std::min<size_t>(4, r.block.size - words);
    if (!r.source.ReadAt(r.block.position + words, last, lastBytes)) {
        return ReadResult::SourceError;
    }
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
    if (result != ReadResult::Ok) {
        return result;
    }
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
    if (r.block.storedSize < r.block.size) {
        return ReadResult::Corrupt;
    }
    if (!r.Encrypted()) {
        return r.ReadInto(0, 0, r.count) ? ReadResult::Ok : ReadResult::SourceError;
    }

    // Whole sectors are read straight into the caller's buffer; a last one
    // cut short by the count is read whole into scratch, since its final
    // word may be cut.
    const size_t sectorSize = r.sectorSize;
    const uint64_t whole = r.count == r.block.size ? r.count : uint64_t(r.count) / sectorSize * sectorSize;
    if (whole != 0 && !r.ReadInto(0, 0, size_t(whole))) {
        return ReadResult::SourceError;
    }
    uint32_t sector = 0;
    for (uint64_t at = 0; at < whole; at += sectorSize, ++sector) {
        DecryptBytes(r.out + at, size_t(std::min<uint64_t>(whole - at, sectorSize)), r.key + sector);
    }
    if (whole == r.count) {
        return ReadResult::Ok;
    }

    const size_t sectorBytes = size_t(std::min<uint64_t>(uint64_t(r.block.size) - whole, sectorSize));
    OwnedArray<uint8_t> scratch;
    if (!scratch.Allocate(sectorBytes)) {
        return ReadResult::NoMemory;
    }
    if (!r.source.ReadAt(r.block.position + whole, scratch.Get(), sectorBytes)) {
        return ReadResult::SourceError;
    }
    DecryptBytes(scratch.Get(), sectorBytes, r.key + sector);
    std::memcpy(r.out + whole, scratch.Get(), size_t(r.count - whole));
    r.written = r.count;
    return ReadResult::Ok;
}

// The offsets of a packed member's sectors, read from the sector table at
// the block's start a window at a time, as far as the count reaches, and
// checked as they come: in order, behind the table, inside the block, and
// no piece longer than the bytes it holds.
class SectorOffsets {
public:
    SectorOffsets(MemberRead& memberRead, uint64_t tableByteCount, uint64_t neededSectors)
        : read(memberRead), tableBytes(tableByteCount), needed(neededSectors), cipher(memberRead.key - 1) {}

    // Moves the window on to the sectors behind it (the first ones at the
    // first call); there must be some.
    ReadResult Advance() {
        const bool firstWindow = wordsRead == 0;
        if (firstWindow) {
            if (!words.Allocate(size_t(std::min<uint64_t>(needed, TABLE_WINDOW)) + 1)) {
                return ReadResult::NoMemory;
            }
        } else {
            first += count;
            words[0] = words[count];  // where the last window ended
        }
        count = size_t(std::min<uint64_t>(needed - first, TABLE_WINDOW));
        const size_t newWords = firstWindow ? count + 1 : count;
        uint32_t* to = words.Get() + (firstWindow ? 0 : 1);
        uint8_t* raw = reinterpret_cast<uint8_t*>(to);
        if (!read.source.ReadAt(read.block.position + wordsRead * 4, raw, newWords * 4)) {
            return ReadResult::SourceError;
        }
        wordsRead += newWords;
        if (read.Encrypted()) {
            DecryptWords(cipher, raw, newWords * 4);
        }
        for (size_t i = 0; i < newWords; ++i) {
            to[i] = LoadWord(raw + 4 * i);
        }

        if (firstWindow && words[0] < tableBytes) {
            return ReadResult::Corrupt;
        }
        const size_t sectorSize = read.sectorSize;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t holds =
                std::min<uint64_t>(uint64_t(read.block.size) - (first + i) * sectorSize, sectorSize);
            if (words[i + 1] < words[i] || words[i + 1] - words[i] > holds) {
                return ReadResult::Corrupt;
            }
        }
        return words[count] > read.block.storedSize ? ReadResult::Corrupt : ReadResult::Ok;
    }

    // The window: sectors [First, End), and the offsets from First's to
    // End's.
    uint64_t First() const { return first; }
    uint64_t End() const { return first + count; }
    uint32_t Offset(uint64_t sector) const { return words[size_t(sector - first)]; }

private:
    MemberRead& read;
    uint64_t tableBytes;
    uint64_t needed;       // the sectors the count reaches
    WordDecryptor cipher;  // the table's, which runs on from window to window
    OwnedArray<uint32_t> words;
    uint64_t first = 0;
    size_t count = 0;
    uint64_t wordsRead = 0;
};

// Sector `sector`'s piece, in hand and decrypted, into its place in r.out.
// One that the count cuts is decoded whole into `scratch`, and only its
// first bytes are given.
ReadResult DecodeSector(MemberRead& r, uint64_t sector, const uint8_t* piece, size_t pieceSize,
                        OwnedArray<uint8_t>& scratch) {
    const size_t start = size_t(sector * r.sectorSize);
    const size_t holds = std::min<size_t>(r.block.size - start, r.sectorSize);
    const size_t wanted = std::min<size_t>(r.count - start, holds);
    size_t produced = 0;
    if (wanted == holds || pieceSize == holds) {
        const ReadResult result =
            DecodePiece(piece, pieceSize, r.block.flags, r.out + start, wanted, holds, r.work, &produced);
        r.written = start + produced;
        return result;
    }
    if (!scratch.Allocate(holds)) {
        return ReadResult::NoMemory;
    }
    const ReadResult result =
        DecodePiece(piece, pieceSize, r.block.flags, scratch.Get(), holds, holds, r.work, &produced);
    if (result != ReadResult::Ok) {
        return result;
    }
    std::memcpy(r.out + start, scratch.Get(), wanted);
    r.written = start + wanted;
    return ReadResult::Ok;
}

// Compressed or imploded: a sector table of n + 1 offsets (n + 2 with
// checksums) leads the block. Only the sectors the count reaches are read,
// their offsets a window at a time and their pieces as many at a time as
// one fetch holds.
ReadResult ReadPackedSectors(MemberRead& r) {
    r.work.sectored = true;
    const uint32_t size = r.block.size;
    const size_t sectorSize = r.sectorSize;
    const uint64_t sectors = (uint64_t(size) + sectorSize - 1) / sectorSize;
    const uint64_t tableBytes = (sectors + ((r.block.flags & BLOCK_SECTOR_CHECKSUMS) ? 2 : 1)) * 4;
    if (tableBytes > r.block.storedSize) {
        return ReadResult::Corrupt;
    }

    const uint64_t needed = (uint64_t(r.count) + sectorSize - 1) / sectorSize;
    SectorOffsets offsets(r, tableBytes, needed);
    OwnedArray<uint8_t> fetched;
    OwnedArray<uint8_t> scratch;
    while (offsets.End() < needed) {
        ReadResult result = offsets.Advance();
        if (result != ReadResult::Ok) {
            return result;
        }
        if (offsets.First() == 0) {
            // The stored bytes still to come: exactly, when the window holds
            // every sector needed, else at most what the block holds.
            const uint64_t ahead = offsets.End() == needed ? offsets.Offset(needed) - offsets.Offset(0)
                                                           : r.block.storedSize - offsets.Offset(0);
            if (!fetched.Allocate(size_t(std::min<uint64_t>(ahead, std::max(FETCH_BYTES, sectorSize))))) {
                return ReadResult::NoMemory;
            }
        }

        uint64_t sector = offsets.First();
        while (sector < offsets.End()) {
            // As many whole pieces as fit in one fetch; one always fits, since
            // no piece is longer than a sector.
            const uint32_t fetchStart = offsets.Offset(sector);
            uint64_t last = sector + 1;
            while (last < offsets.End() && offsets.Offset(last + 1) - fetchStart <= fetched.Count()) {
                ++last;
            }
            const size_t fetchBytes = offsets.Offset(last) - fetchStart;
            if (fetchBytes != 0 &&
                !r.source.ReadAt(r.block.position + fetchStart, fetched.Get(), fetchBytes)) {
                return ReadResult::SourceError;
            }

            for (; sector < last; ++sector) {
                uint8_t* piece = fetched.Get() + (offsets.Offset(sector) - fetchStart);
                const size_t pieceSize = offsets.Offset(sector + 1) - offsets.Offset(sector);
                if (r.Encrypted()) {
                    DecryptBytes(piece, pieceSize, r.key + uint32_t(sector));
                }
                result = DecodeSector(r, sector, piece, pieceSize, scratch);
                if (result != ReadResult::Ok) {
                    return result;
                }
            }
        }
    }
    return ReadResult::Ok;
}

// The read itself: the member's bytes into r.out by the way its block packs them.
ReadResult ReadMemberBytes(MemberRead& r) {
    if (r.block.flags & BLOCK_PATCH) {
        return ReadResult::Unsupported;
    }
    if (r.count > r.block.size) {
        return ReadResult::Corrupt;
    }
    // A zero-length member is empty whatever its block says.
    if (r.count == 0) {
        return ReadResult::Ok;
    }
    if (!r.block.usable) {
        return ReadResult::Corrupt;
    }

    if (r.block.flags & BLOCK_SINGLE_UNIT) {
        return ReadSingleUnit(r);
    }
    if (!IsPacked(r.block.flags)) {
        return ReadStoredSectors(r);
    }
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
    if (result != ReadResult::Ok && read.written != 0) {
        std::memset(out, 0, read.written);
    }
    return result;
}

}  // namespace storm
