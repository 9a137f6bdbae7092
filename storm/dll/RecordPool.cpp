// Size-class pool over chunks that grow from 4 KiB to 64 KiB.
#include "storm/dll/RecordPool.h"

#include <new>

namespace storm {

// Frees the chunks and with them the pooled blocks; a block too large for a size class is in no
// chunk and must go back through Give.
RecordPool::~RecordPool() {
    while (chunks) {
        Chunk* next = chunks->next;
        ::operator delete(chunks);
        chunks = next;
    }
}

bool RecordPool::AddChunk(size_t atLeast) {
    const size_t bytes = chunkBytes > atLeast ? chunkBytes : atLeast;
    // The extra GRAIN in front holds the chunk's link, so blocks start at whole multiples of GRAIN
    // from the allocation.
    void* memory = ::operator new(GRAIN + bytes, std::nothrow);
    if (!memory) {
        return false;
    }
    Chunk* chunk = static_cast<Chunk*>(memory);
    chunk->next = chunks;
    chunks = chunk;
    // What remained of the previous chunk is not handed out any more.
    at = static_cast<unsigned char*>(memory) + GRAIN;
    left = bytes;
    if (chunkBytes < LARGEST_CHUNK) {
        chunkBytes *= 2;
    }
    return true;
}

void* RecordPool::Take(size_t bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    // Rounds up to whole grains: GRAIN bytes give class 0, GRAIN + 1 give class 1, with blocks of
    // 2 * GRAIN.
    const size_t sizeClass = (bytes - 1) / GRAIN;
    if (sizeClass >= CLASSES) {
        return ::operator new(bytes, std::nothrow);
    }
    if (FreeBlock* reused = freeLists[sizeClass]) {
        freeLists[sizeClass] = reused->next;
        return reused;
    }
    const size_t blockBytes = (sizeClass + 1) * GRAIN;
    if (left < blockBytes && !AddChunk(blockBytes)) {
        return nullptr;
    }
    void* block = at;
    at += blockBytes;
    left -= blockBytes;
    return block;
}

// `bytes` must fall in the class Take was asked for, since the block does not record its size.
void RecordPool::Give(void* block, size_t bytes) {
    if (!block) {
        return;
    }
    if (bytes == 0) {
        bytes = 1;
    }
    const size_t sizeClass = (bytes - 1) / GRAIN;
    if (sizeClass >= CLASSES) {
        ::operator delete(block);
        return;
    }
    // The link overwrites the block's own first bytes, so giving back needs no memory.
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = freeLists[sizeClass];
    freeLists[sizeClass] = freed;
}

}  // namespace storm
