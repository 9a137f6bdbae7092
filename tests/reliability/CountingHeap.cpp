// Replaces this program's array forms of new and delete with counting ones
// over malloc and free. Each block keeps its size in front of it, so the
// bytes held are exact.
#include "tests/reliability/CountingHeap.h"

#include <cstdlib>
#include <new>

namespace {

const size_t kHeader = 16;  // keeps the caller's bytes aligned as malloc's

size_t allocations = 0;
size_t held = 0;
size_t heldAtReset = 0;
size_t peak = 0;

void* Take(size_t size) {
    void* block = std::malloc(size + kHeader);
    if (!block) return nullptr;
    *static_cast<size_t*>(block) = size;
    ++allocations;
    held += size;
    if (held > peak) peak = held;
    return static_cast<char*>(block) + kHeader;
}

void Give(void* p) {
    if (!p) return;
    void* block = static_cast<char*>(p) - kHeader;
    held -= *static_cast<size_t*>(block);
    std::free(block);
}

}  // namespace

namespace countingheap {

void Reset() {
    allocations = 0;
    heldAtReset = held;
    peak = held;
}

size_t Allocations() { return allocations; }

size_t PeakBytes() { return peak - heldAtReset; }

}  // namespace countingheap

void* operator new[](std::size_t size) {
    void* p = Take(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
