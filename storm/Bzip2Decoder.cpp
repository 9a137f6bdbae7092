// bzip2 pieces through libbz2's streaming decoder. The output goes straight
// into the caller's buffer, and what lies past the caller's count through a
// piece buffer that is thrown away, limited to the bytes the piece holds, so
// a stream that would give more (a bzip2 bomb) is stopped at that limit and
// refused; or it goes a bounded piece at a time to the stage behind bzip2.
#include "storm/Bzip2Decoder.h"

#include <cstring>
#include <new>

namespace storm {
namespace {

// The only header libbz2 writes: "BZh" and the block size in 100 kB, 1 to 9.
bool HasStreamHeader(const uint8_t* bytes, size_t count) {
    return count >= 4 && bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h' && bytes[3] >= '1' &&
           bytes[3] <= '9';
}

ReadResult FromStatus(int status) {
    return status == BZ_MEM_ERROR ? ReadResult::NoMemory : ReadResult::Corrupt;
}

// libbz2 counts bytes in unsigned ints; larger spans go in parts.
const size_t MOST_AT_ONCE = 0x40000000;

}  // namespace

Bzip2Decoder::~Bzip2Decoder() {
    End();
    for (Block& block : blocks) {
        delete[] static_cast<uint8_t*>(block.memory);
    }
}

void* Bzip2Decoder::Allocate(void* self, int items, int size) {
    if (items < 0 || size < 0) {
        return nullptr;
    }
    const size_t bytes = size_t(items) * size_t(size);
    Block* blocks = static_cast<Bzip2Decoder*>(self)->blocks;
    for (int i = 0; i < 2; ++i) {
        if (!blocks[i].inUse && blocks[i].memory && blocks[i].bytes == bytes) {
            blocks[i].inUse = true;
            return blocks[i].memory;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (blocks[i].inUse) {
            continue;
        }
        delete[] static_cast<uint8_t*>(blocks[i].memory);
        blocks[i].memory = new (std::nothrow) uint8_t[bytes];
        blocks[i].bytes = blocks[i].memory ? bytes : 0;
        blocks[i].inUse = blocks[i].memory != nullptr;
        return blocks[i].memory;
    }
    return new (std::nothrow) uint8_t[bytes];  // not asked for by libbz2 1.0.8; freed below
}

void Bzip2Decoder::Free(void* self, void* memory) {
    Block* blocks = static_cast<Bzip2Decoder*>(self)->blocks;
    for (int i = 0; i < 2; ++i) {
        if (blocks[i].memory == memory) {
            blocks[i].inUse = false;
            return;
        }
    }
    delete[] static_cast<uint8_t*>(memory);
}

void Bzip2Decoder::End() {
    if (ready) {
        BZ2_bzDecompressEnd(&stream);
    }
    ready = false;
}

ReadResult Bzip2Decoder::Start(PieceSource& pieces) {
    End();
    std::memset(&stream, 0, sizeof stream);
    stream.bzalloc = Allocate;
    stream.bzfree = Free;
    stream.opaque = this;
    ended = false;
    input = &pieces;
    inputEnded = false;

    // The first piece, checked for the header before libbz2 sees it.
    const ReadResult got = pieces.Next(&rest, &restCount);
    if (got != ReadResult::Ok) {
        return got;
    }
    if (!HasStreamHeader(rest, restCount)) {
        return ReadResult::Corrupt;
    }
    const int status = BZ2_bzDecompressInit(&stream, 0, 0);
    if (status != BZ_OK) {
        return FromStatus(status);
    }
    ready = true;
    return ReadResult::Ok;
}

ReadResult Bzip2Decoder::Step(uint8_t* out, size_t room, size_t* gave) {
    *gave = 0;
    while (!ended && *gave < room) {
        if (stream.avail_in == 0 && !inputEnded) {
            if (restCount == 0) {
                const ReadResult got = input->Next(&rest, &restCount);
                if (got != ReadResult::Ok) {
                    return got;
                }
                inputEnded = restCount == 0;
            }
            const size_t part = restCount < MOST_AT_ONCE ? restCount : MOST_AT_ONCE;
            stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(rest));
            stream.avail_in = unsigned(part);
            rest += part;
            restCount -= part;
        }
        const size_t left = room - *gave;
        stream.next_out = reinterpret_cast<char*>(out + *gave);
        stream.avail_out = unsigned(left < MOST_AT_ONCE ? left : MOST_AT_ONCE);
        const unsigned outBefore = stream.avail_out;
        const unsigned inputBefore = stream.avail_in;

        const int status = BZ2_bzDecompress(&stream);
        *gave += outBefore - stream.avail_out;
        if (status == BZ_STREAM_END) {
            ended = true;
        } else if (status != BZ_OK) {
            return FromStatus(status);
        } else if (stream.avail_out == outBefore && stream.avail_in == inputBefore && inputEnded) {
            return ReadResult::Corrupt;  // cut short
        }
    }
    return ReadResult::Ok;
}

ReadResult Bzip2Decoder::Run(PieceSource& pieces, uint8_t* out, size_t wanted, size_t size,
                             size_t* produced) {
    *produced = 0;
    ReadResult result = Start(pieces);
    if (result == ReadResult::Ok) {
        result = Step(out, wanted, produced);
    }
    if (result == ReadResult::Ok && !ended && wanted < size && !piece.Reserve(PIECE_BYTES)) {
        result = ReadResult::NoMemory;
    }
    // The bytes past `wanted` go through the piece buffer and are thrown
    // away; once `size` are out, the stream must end, giving no byte more.
    size_t beyond = 0;
    while (result == ReadResult::Ok && !ended) {
        const size_t left = size - wanted - beyond;
        uint8_t spare = 0;
        size_t gave = 0;
        result = left != 0 ? Step(piece.Get(), left < PIECE_BYTES ? left : PIECE_BYTES, &gave)
                           : Step(&spare, 1, &gave);
        if (left == 0 && gave != 0) {
            result = ReadResult::Corrupt;
        }
        beyond += gave;
    }
    // Ending short of the bytes wanted, or of the size, gives too few.
    if (result == ReadResult::Ok && *produced + beyond != size) {
        result = ReadResult::Corrupt;
    }
    End();
    return result;
}

ReadResult Bzip2Decoder::Begin(PieceSource& pieces) {
    if (!piece.Reserve(PIECE_BYTES)) {
        return ReadResult::NoMemory;
    }
    return Start(pieces);
}

ReadResult Bzip2Decoder::Next(const uint8_t** bytes, size_t* count) {
    *bytes = piece.Get();
    return Step(piece.Get(), PIECE_BYTES, count);
}

}  // namespace storm
