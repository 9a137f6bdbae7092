// Bytes that a decoder takes a piece at a time: a single unit fetched from
// the source, or the output of an earlier stage of decoding.
#ifndef STORM_PIECESOURCE_H
#define STORM_PIECESOURCE_H

#include "storm/ReadResult.h"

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

}  // namespace storm

#endif
