// Decodes the bzip2 stream of a sector or single unit (method 0x10) with
// libbz2, into the caller's buffer and never past the bytes the piece holds.
#ifndef STORM_BZIP2DECODER_H
#define STORM_BZIP2DECODER_H

#include "storm/PieceSource.h"

#include <cstddef>
#include <cstdint>

namespace storm {

class Bzip2Decoder {
public:
    Bzip2Decoder() = default;
    ~Bzip2Decoder();
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    // Decodes the stream `input` gives into `out`, keeping its first
    // `wanted` of `size` bytes. With all of them wanted the stream must be
    // whole (header `BZh1`..`BZh9`, every CRC good) and give exactly `size`
    // bytes; with fewer it is read no further. `*produced` gets the bytes
    // written to `out`, also on failure.
    ReadResult Run(PieceSource& input, uint8_t* out, size_t wanted, size_t size, size_t* produced);

    // Decodes a stream of unknown decoded size into `out`, at most `room`
    // bytes: for a stage whose output another stage undoes. With `toEnd` the
    // stream must end within `room`; without, it is read no further than
    // `room` and `*ended` tells whether it ended.
    ReadResult Decode(PieceSource& input, uint8_t* out, size_t room, bool toEnd, size_t* produced, bool* ended);

private:
    // libbz2 takes two blocks per stream, the larger up to 3.6 MB, sized by
    // the stream's block-size digit. Kept from one sector to the next, so a
    // read of many sectors allocates them once.
    struct Block {
        void* memory = nullptr;
        size_t bytes = 0;
        bool inUse = false;
    };
    static void* Allocate(void* self, int items, int size);
    static void Free(void* self, void* memory);

    Block blocks_[2];
};

}  // namespace storm

#endif
