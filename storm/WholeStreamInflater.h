// Inflates a whole zlib stream whose decoded size is known in advance, in
// one call, with libdeflate: the fast path for a sector that the caller
// wants whole.
#ifndef STORM_WHOLESTREAMINFLATER_H
#define STORM_WHOLESTREAMINFLATER_H

#include "storm/ReadResult.h"

#include <cstddef>
#include <cstdint>

struct libdeflate_decompressor;

namespace storm {

class WholeStreamInflater {
public:
    WholeStreamInflater() = default;
    ~WholeStreamInflater();
    WholeStreamInflater(const WholeStreamInflater&) = delete;
    WholeStreamInflater& operator=(const WholeStreamInflater&) = delete;

    // Ok when the stream in `in` gives exactly `size` bytes at `out` and its
    // Adler-32 matches; Corrupt when it fails, gives fewer or would give
    // more. Bytes after the stream's end are not looked at. `*produced`
    // gets the bytes that may have been written to `out`: all `size` of
    // them when the stream fails.
    ReadResult Run(const uint8_t* in, size_t inSize, uint8_t* out, size_t size, size_t* produced);

private:
    libdeflate_decompressor* decompressor = nullptr;
};

}  // namespace storm

#endif
