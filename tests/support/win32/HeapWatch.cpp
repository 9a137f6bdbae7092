// The heap watch (see HeapWatch.h). Its tables are fixed arrays: nothing
// may be allocated inside an allocation or a deallocation.
#include "tests/support/win32/HeapWatch.h"

#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

bool watching = false;

// The watched size, its requests and the blocks given of it.
bool sizeWatched = false;
std::size_t watchedSize = 0;
bool sizeFails = false;
int sizeRequests = 0;
const int HELD_MAX = 64;
void* held[HELD_MAX];

int failCountdown = 0;

// Every block the guarded heap ever gave; its pages are never reused, and
// they stay guarded after the watch ends.
const int GUARDED_MAX = 4096;
void* guardedBlocks[GUARDED_MAX];
int guardedCount = 0;
bool guarding = false;

const int DELETES_MAX = 1 << 16;
const void* deleted[DELETES_MAX];
int deletedCount = 0;

void Follow(void* block) {
    for (int i = 0; i < HELD_MAX; ++i) {
        if (!held[i]) {
            held[i] = block;
            return;
        }
    }
}

void Unfollow(void* block) {
    for (int i = 0; i < HELD_MAX; ++i) {
        if (held[i] == block) {
            held[i] = nullptr;
            return;
        }
    }
}

// Null when the table is full; the caller then takes the ordinary heap.
void* GuardedAllocate(std::size_t size) {
    if (guardedCount == GUARDED_MAX) return nullptr;
    void* block = VirtualAlloc(NULL, size == 0 ? 1 : size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (block) guardedBlocks[guardedCount++] = block;
    return block;
}

bool IsGuarded(const void* block) {
    for (int i = 0; i < guardedCount; ++i) {
        if (guardedBlocks[i] == block) return true;
    }
    return false;
}

void* Allocate(std::size_t size) {
    const bool ofWatchedSize = watching && sizeWatched && size == watchedSize;
    if (ofWatchedSize) {
        ++sizeRequests;
        if (sizeFails) return nullptr;
    }
    if (watching && failCountdown > 0 && --failCountdown == 0) return nullptr;
    void* block = nullptr;
    if (watching && guarding) block = GuardedAllocate(size);
    if (!block) block = std::malloc(size == 0 ? 1 : size);
    if (block && ofWatchedSize) Follow(block);
    return block;
}

void Release(void* block) {
    if (!block) return;
    if (watching) {
        if (deletedCount < DELETES_MAX) deleted[deletedCount] = block;
        ++deletedCount;
    }
    Unfollow(block);
    if (IsGuarded(block)) {
        MEMORY_BASIC_INFORMATION pages;
        VirtualQuery(block, &pages, sizeof pages);
        DWORD previous;
        VirtualProtect(block, pages.RegionSize, PAGE_NOACCESS, &previous);
        return;
    }
    std::free(block);
}

}  // namespace

namespace testsupport {

HeapWatch::HeapWatch() {
    sizeWatched = false;
    sizeFails = false;
    sizeRequests = 0;
    for (int i = 0; i < HELD_MAX; ++i) held[i] = nullptr;
    failCountdown = 0;
    guarding = false;
    deletedCount = 0;
    watching = true;
}

HeapWatch::~HeapWatch() {
    Stop();
}

void HeapWatch::Stop() {
    watching = false;
}

void HeapWatch::WatchSize(std::size_t size, bool fail) {
    watchedSize = size;
    sizeFails = fail;
    sizeWatched = true;
}

int HeapWatch::Requests() const {
    return sizeRequests;
}

int HeapWatch::Held() const {
    int count = 0;
    for (int i = 0; i < HELD_MAX; ++i) count += held[i] != nullptr;
    return count;
}

void HeapWatch::FailAllocation(int nth) {
    failCountdown = nth;
}

void HeapWatch::Guard() {
    guarding = true;
}

int HeapWatch::TimesDeleted(const void* address) const {
    int times = 0;
    for (int i = 0; i < deletedCount && i < DELETES_MAX; ++i) times += deleted[i] == address;
    return times;
}

bool HeapWatch::Complete() const {
    return deletedCount <= DELETES_MAX;
}

}  // namespace testsupport

// Replaces the runtime's non-throwing new and plain delete for the whole
// test program, so the code under test meets the watch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void operator delete(void* block) noexcept {
    Release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
