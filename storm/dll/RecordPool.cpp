// Size-class pool over chunks that grow from 4 KiB to 64 KiB.
#include "storm/dll/RecordPool.h"

#include <new>

namespace storm {

RecordPool::~RecordPool() {
    while (chunks_) {
        Chunk* next = chunks_->next;
        ::operator delete(chunks_);
        chunks_ = next;
    }
}

bool RecordPool::AddChunk(size_t atLeast) {
    const size_t bytes = chunkBytes_ > atLeast ? chunkBytes_ : atLeast;
    void* memory = ::operator new(GRAIN + bytes, std::nothrow);
    if (!memory)
        return false;
    Chunk* chunk = static_cast<Chunk*>(memory);
    chunk->next = chunks_;
    chunks_ = chunk;
    at_ = static_cast<unsigned char*>(memory) + GRAIN;
    left_ = bytes;
    if (chunkBytes_ < LARGEST_CHUNK)
        chunkBytes_ *= 2;
    return true;
}

void* RecordPool::Take(size_t bytes) {
    if (bytes == 0)
        bytes = 1;
    const size_t sizeClass = (bytes - 1) / GRAIN;
    if (sizeClass >= CLASSES)
        return ::operator new(bytes, std::nothrow);
    if (FreeBlock* reused = free_[sizeClass]) {
        free_[sizeClass] = reused->next;
        return reused;
    }
    const size_t blockBytes = (sizeClass + 1) * GRAIN;
    if (left_ < blockBytes && !AddChunk(blockBytes))
        return nullptr;
    void* block = at_;
    at_ += blockBytes;
    left_ -= blockBytes;
    return block;
}

void RecordPool::Give(void* block, size_t bytes) {
    if (!block)
        return;
    if (bytes == 0)
        bytes = 1;
    const size_t sizeClass = (bytes - 1) / GRAIN;
    if (sizeClass >= CLASSES) {
        ::operator delete(block);
        return;
    }
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = free_[sizeClass];
    free_[sizeClass] = freed;
}

}  // namespace storm
