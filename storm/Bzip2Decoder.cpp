// bzip2 sectors through libbz2's streaming decoder. The output goes straight
// into the caller's buffer, limited to the sector's bytes, so a stream that
// would give more (a bzip2 bomb) is stopped at that limit and refused.
#include "storm/Bzip2Decoder.h"

#include <bzlib.h>

#include <cstring>
#include <new>

namespace storm {
namespace {

// The only header libbz2 writes: "BZh" and the block size in 100 kB, 1 to 9.
bool HasStreamHeader(const uint8_t* bytes, size_t count) {
    return count >= 4 && bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h' && bytes[3] >= '1' &&
           bytes[3] <= '9';
}

// One decoding stream, ended however Run returns.
class Stream {
public:
    explicit Stream(bz_stream& stream) : stream_(stream) {}
    ~Stream() {
        if (ready_) BZ2_bzDecompressEnd(&stream_);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int Init() {
        const int status = BZ2_bzDecompressInit(&stream_, 0, 0);
        ready_ = status == BZ_OK;
        return status;
    }

private:
    bz_stream& stream_;
    bool ready_ = false;
};

ReadResult FromStatus(int status) { return status == BZ_MEM_ERROR ? ReadResult::NoMemory : ReadResult::Corrupt; }

}  // namespace

Bzip2Decoder::~Bzip2Decoder() {
    for (Block& block : blocks_) delete[] static_cast<uint8_t*>(block.memory);
}

void* Bzip2Decoder::Allocate(void* self, int items, int size) {
    if (items < 0 || size < 0) return nullptr;
    const size_t bytes = size_t(items) * size_t(size);
    Block* blocks = static_cast<Bzip2Decoder*>(self)->blocks_;
    for (int i = 0; i < 2; ++i) {
        if (!blocks[i].inUse && blocks[i].memory && blocks[i].bytes == bytes) {
            blocks[i].inUse = true;
            return blocks[i].memory;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (blocks[i].inUse) continue;
        delete[] static_cast<uint8_t*>(blocks[i].memory);
        blocks[i].memory = new (std::nothrow) uint8_t[bytes];
        blocks[i].bytes = blocks[i].memory ? bytes : 0;
        blocks[i].inUse = blocks[i].memory != nullptr;
        return blocks[i].memory;
    }
    return new (std::nothrow) uint8_t[bytes];  // not asked for by libbz2 1.0.8; freed below
}

void Bzip2Decoder::Free(void* self, void* memory) {
    Block* blocks = static_cast<Bzip2Decoder*>(self)->blocks_;
    for (int i = 0; i < 2; ++i) {
        if (blocks[i].memory == memory) {
            blocks[i].inUse = false;
            return;
        }
    }
    delete[] static_cast<uint8_t*>(memory);
}

ReadResult Bzip2Decoder::Run(PieceSource& input, uint8_t* out, size_t wanted, size_t size, size_t* produced) {
    bool ended = false;
    const ReadResult result = Decode(input, out, wanted, wanted == size, produced, &ended);
    if (result != ReadResult::Ok) return result;
    // Ending before `wanted` gives fewer bytes than the piece holds, and so
    // does ending at `wanted` when that is fewer.
    if (ended ? *produced != size : *produced != wanted) return ReadResult::Corrupt;
    return ReadResult::Ok;
}

ReadResult Bzip2Decoder::Decode(PieceSource& input, uint8_t* out, size_t room, bool toEnd, size_t* produced,
                                bool* ended) {
    *produced = 0;
    *ended = false;
    bz_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.bzalloc = Allocate;
    stream.bzfree = Free;
    stream.opaque = this;

    // The first piece, checked for the header before libbz2 sees it.
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    ReadResult got = input.Next(&bytes, &count);
    if (got != ReadResult::Ok) return got;
    if (!HasStreamHeader(bytes, count)) return ReadResult::Corrupt;

    Stream guard(stream);
    const int init = guard.Init();
    if (init != BZ_OK) return FromStatus(init);

    // libbz2 counts bytes in unsigned ints; larger spans go in parts.
    const size_t kMostAtOnce = 0x40000000;
    bool inputEnded = false;
    char spare = 0;  // catches a byte beyond `room`
    for (;;) {
        if (stream.avail_in == 0 && !inputEnded) {
            if (bytes == nullptr) {
                got = input.Next(&bytes, &count);
                if (got != ReadResult::Ok) return got;
            }
            inputEnded = count == 0;
            const size_t part = count < kMostAtOnce ? count : kMostAtOnce;
            stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
            stream.avail_in = unsigned(part);
            bytes = part == count ? nullptr : bytes + part;
            count -= part;
        }
        const bool full = *produced == room;
        if (full && !toEnd) return ReadResult::Ok;
        const size_t left = room - *produced;
        stream.next_out = full ? &spare : reinterpret_cast<char*>(out + *produced);
        stream.avail_out = full ? 1 : unsigned(left < kMostAtOnce ? left : kMostAtOnce);
        const unsigned outBefore = stream.avail_out;
        const unsigned inputBefore = stream.avail_in;

        const int status = BZ2_bzDecompress(&stream);
        const size_t gave = outBefore - stream.avail_out;
        if (full && gave != 0) return ReadResult::Corrupt;  // runs past the room
        if (!full) *produced += gave;
        if (status == BZ_STREAM_END) {
            *ended = true;
            return ReadResult::Ok;
        }
        if (status != BZ_OK) return FromStatus(status);
        const bool stuck = gave == 0 && stream.avail_in == inputBefore;
        if (stuck && inputEnded) return ReadResult::Corrupt;  // cut short
    }
}

}  // namespace storm
