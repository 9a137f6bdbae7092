// Our decoder of PKWARE DCL implode streams ("explode"), used for members
// with the implode flag and for sectors whose method byte holds 0x08.
#ifndef STORM_EXPLODE_H
#define STORM_EXPLODE_H

#include <cstddef>
#include <cstdint>

namespace storm {

enum class ExplodeResult {
    Done,        // the end code was reached
    OutOfInput,  // the stream stopped before its end code
    OutOfRoom,   // the stream holds more than `capacity` bytes
    Corrupt,     // a bad header, or a copy from before the start
};

// Decodes one whole stream from `in` into `out`, writing at most `capacity`
// bytes; `*produced` gets the number of bytes written, also on failure.
// Bytes behind the end code are ignored.
ExplodeResult Explode(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity, size_t* produced);

}  // namespace storm

#endif
