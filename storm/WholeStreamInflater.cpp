// libdeflate's zlib decoder, made once per read and used for each whole
// stream. Without a place to report the size it gave, it succeeds only when
// the output fills the buffer exactly.
#include "storm/WholeStreamInflater.h"

#include <libdeflate.h>

#include <cstdint>
#include <new>

namespace storm {
namespace {

// libdeflate takes its memory where the reader takes its own, so it fails
// the same way and is counted with the rest. Installed when the program or
// the DLL starts, before any decompressor can be made, so no read waits on
// a first-use check.
void* TakeMemory(size_t bytes) {
    return new (std::nothrow) uint8_t[bytes];
}
void GiveBack(void* block) {
    delete[] static_cast<uint8_t*>(block);
}

const bool ALLOCATOR_INSTALLED = (libdeflate_set_memory_allocator(TakeMemory, GiveBack), true);

libdeflate_decompressor* MakeDecompressor() {
    (void)ALLOCATOR_INSTALLED;
    return libdeflate_alloc_decompressor();
}

}  // namespace

WholeStreamInflater::~WholeStreamInflater() {
    if (decompressor) {
        libdeflate_free_decompressor(decompressor);
    }
}

ReadResult WholeStreamInflater::Run(const uint8_t* in, size_t inSize, uint8_t* out, size_t size,
                                    size_t* produced) {
    *produced = 0;
    if (!decompressor) {
        decompressor = MakeDecompressor();
        if (!decompressor) {
            return ReadResult::NoMemory;
        }
    }
    *produced = size;  // a failed stream may have written anywhere in it
    const libdeflate_result result = libdeflate_zlib_decompress(decompressor, in, inSize, out, size, nullptr);
    return result == LIBDEFLATE_SUCCESS ? ReadResult::Ok : ReadResult::Corrupt;
}

}  // namespace storm
