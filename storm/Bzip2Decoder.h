// Decodes the bzip2 stream of a sector or single unit (method 0x10) with
// libbz2: into the caller's buffer, never past the bytes the piece holds,
// or a piece at a time for a stage that undoes what bzip2 gives.
#ifndef STORM_BZIP2DECODER_H
#define STORM_BZIP2DECODER_H

#include "storm/OwnedArray.h"
#include "storm/PieceSource.h"

#include <bzlib.h>

#include <cstddef>
#include <cstdint>

namespace storm {

class Bzip2Decoder : public PieceSource {
public:
    Bzip2Decoder() = default;
    ~Bzip2Decoder() override;
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    // Decodes the whole stream `pieces` gives, which must be whole (header
    // `BZh1`..`BZh9`, every CRC good) and give exactly `size` bytes, and
    // keeps its first `wanted` in `out`; the rest go through the piece
    // buffer and are thrown away. `*produced` gets the bytes written to
    // `out`, also on failure.
    ReadResult Run(PieceSource& pieces, uint8_t* out, size_t wanted, size_t size, size_t* produced);

    // Begins a stream whose output is taken through Next, a piece of at
    // most PIECE_BYTES at a time; Ok with none once the stream has ended
    // whole. `pieces` must outlive the stream.
    ReadResult Begin(PieceSource& pieces);
    ReadResult Next(const uint8_t** bytes, size_t* count) override;

private:
    static const size_t PIECE_BYTES = 16 * 1024;

    ReadResult Start(PieceSource& pieces);
    // Decodes into out[0, room) until it is full or the stream ends.
    ReadResult Step(uint8_t* out, size_t room, size_t* gave);
    void End();

    // libbz2 takes two blocks per stream, the larger up to 3.6 MB, sized by
    // the stream's block-size digit. Kept from one stream to the next, so a
    // read of many sectors allocates them once.
    struct Block {
        void* memory = nullptr;
        size_t bytes = 0;
        bool inUse = false;
    };
    static void* Allocate(void* self, int items, int size);
    static void Free(void* self, void* memory);

    bz_stream stream = {};
    bool ready = false;  // stream is initialised
    bool ended = false;  // the stream's end was reached, its checks passed
    PieceSource* input = nullptr;
    const uint8_t* rest = nullptr;  // input in hand beyond what libbz2 was given
    size_t restCount = 0;
    bool inputEnded = false;
    OwnedArray<uint8_t> piece;  // Next's output
    Block blocks[2];
};

}  // namespace storm

#endif
