// Memory for the records of one archive's open members. A long list opens
// thousands of members in a row, and one heap allocation for each cost more
// than the lookup itself; here a record is carved from a chunk, a closed
// record's block is kept for the next one of its size class, and every
// chunk goes back with the pool. Never throws.
#ifndef STORM_DLL_RECORDPOOL_H
#define STORM_DLL_RECORDPOOL_H

#include <cstddef>

namespace storm {

class RecordPool {
public:
    RecordPool() = default;
    ~RecordPool();
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    // A block of at least `bytes` bytes, aligned for any record; null when
    // the memory cannot be had. Blocks above the largest size class come
    // from the heap.
    void* Take(size_t bytes);
    // Gives back a block that Take(bytes) gave, with the same `bytes`.
    void Give(void* block, size_t bytes);

private:
    static const size_t GRAIN = 16;
    static const size_t CLASSES = 24;  // blocks of 16, 32, ... 384 bytes
    static const size_t FIRST_CHUNK = 4 * 1024;
    static const size_t LARGEST_CHUNK = 64 * 1024;

    struct FreeBlock {
        FreeBlock* next;
    };
    // A chunk starts with the link to the one made before it; its blocks
    // follow one grain further on, so they keep the heap's alignment.
    struct Chunk {
        Chunk* next;
    };
    static_assert(sizeof(Chunk) <= GRAIN, "a chunk's link fits in one grain");

    bool AddChunk(size_t atLeast);

    FreeBlock* freeLists[CLASSES] = {};
    Chunk* chunks = nullptr;
    unsigned char* at = nullptr;  // the unused rest of the newest chunk
    size_t left = 0;
    size_t chunkBytes = FIRST_CHUNK;
};

}  // namespace storm

#endif
