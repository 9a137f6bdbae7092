// Bytes that a decoder takes a piece at a time: a single unit fetched from
// the source, or the output of an earlier stage of decoding.
#ifndef STORM_PIECESOURCE_H
#define STORM_PIECESOURCE_H

#include "storm/MemberReader.h"

#include <cstddef>
#include <cstdint>

namespace storm {

class PieceSource {
public:
    virtual ~PieceSource() = default;
    // The next bytes, valid until the following call. Ok with none: the
    // source has ended.
    virtual ReadResult Next(const uint8_t** bytes, size_t* count) = 0;
};

// One whole piece already in memory.
class WholePiece : public PieceSource {
public:
    WholePiece(const uint8_t* bytes, size_t count) : bytes_(bytes), count_(count) {}
    ReadResult Next(const uint8_t** bytes, size_t* count) override {
        *bytes = bytes_;
        *count = count_;
        count_ = 0;
        return ReadResult::Ok;
    }

private:
    const uint8_t* bytes_;
    size_t count_;
};

}  // namespace storm

#endif
