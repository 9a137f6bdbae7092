// libdeflate's zlib decoder, made once per read and used for each whole
// stream. Without a place to report the size it gave, it succeeds only when
// the output fills the buffer exactly.
#include "storm/WholeStreamInflater.h"

#include <libdeflate.h>

namespace storm {

WholeStreamInflater::~WholeStreamInflater() {
    if (decompressor_) libdeflate_free_decompressor(decompressor_);
}

ReadResult WholeStreamInflater::Run(const uint8_t* in, size_t inSize, uint8_t* out, size_t size, size_t* produced) {
    *produced = 0;
    if (!decompressor_) {
        decompressor_ = libdeflate_alloc_decompressor();
        if (!decompressor_) return ReadResult::NoMemory;
    }
    *produced = size;  // a failed stream may have written anywhere in it
    const libdeflate_result result = libdeflate_zlib_decompress(decompressor_, in, inSize, out, size, nullptr);
    return result == LIBDEFLATE_SUCCESS ? ReadResult::Ok : ReadResult::Corrupt;
}

}  // namespace storm
