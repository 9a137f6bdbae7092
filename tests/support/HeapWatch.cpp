// The heap watch (see HeapWatch.h). Every block carries a header in front of
// the caller's bytes: its size, where the block that holds it starts, the
// form it was made with, whether its pages are guarded, and the watch that
// follows it. Nothing here allocates: the state is plain data, ready before
// any constructor runs, and the table of deletes is a fixed array.
#include "tests/support/HeapWatch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

enum Form : uint8_t { SINGLE_FORM = 1, ARRAY_FORM = 2 };

struct Header {
    size_t size;
    uint32_t shift;     // from the start of the block that holds it to the caller's bytes
    uint16_t follower;  // the watch that follows it; 0: none
    uint8_t form;
    uint8_t guarded;
};
// The caller's bytes stay as aligned as malloc's.
const size_t HEADER_SIZE = 16;
static_assert(sizeof(Header) <= HEADER_SIZE, "the header fits in front of the caller's bytes");

const size_t DELETES_MAX = 1 << 16;
const size_t GUARDED_BYTES = 64u << 20;

struct State {
    bool watching;
    uint16_t watch;  // the number of the latest watch
    size_t requests;
    size_t held;  // bytes, watched or not
    size_t heldAtStart;
    size_t peak;

    bool sizeWatched;
    size_t watchedSize;
    bool sizeFails;
    int sizeRequests;
    int sizeHeld;

    int passesBeforeRefusal;
    int refusals;

    bool guarding;
    char* pages;  // reserved at the first Guard
    size_t pagesUsed;
    size_t pageSize;

    const void* deleted[DELETES_MAX];
    size_t deletedCount;
};

State state;
std::atomic_flag busy = ATOMIC_FLAG_INIT;

// Holds the state for one request or delete.
class StateLock {
public:
    StateLock() {
        while (busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~StateLock() { busy.clear(std::memory_order_release); }

private:
    StateLock(const StateLock&);
    StateLock& operator=(const StateLock&);
};

Header* HeaderOf(void* block) {
    return reinterpret_cast<Header*>(static_cast<char*>(block) - HEADER_SIZE);
}

size_t RoundUp(size_t value, size_t step) {
    return (value + step - 1) / step * step;
}

// The page functions of the system: a range reserved untouchable, pages of
// it made usable, and made untouchable again.
#ifdef _WIN32
size_t SystemPageSize() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
}
char* ReservePages(size_t bytes) {
    return static_cast<char*>(VirtualAlloc(NULL, bytes, MEM_RESERVE, PAGE_NOACCESS));
}
bool OpenPages(char* at, size_t bytes) {
    return VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) != NULL;
}
void ClosePages(char* at, size_t bytes) {
    DWORD previous;
    VirtualProtect(at, bytes, PAGE_NOACCESS, &previous);
}
#else
size_t SystemPageSize() {
    return size_t(sysconf(_SC_PAGESIZE));
}
char* ReservePages(size_t bytes) {
    void* range = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return range == MAP_FAILED ? nullptr : static_cast<char*>(range);
}
bool OpenPages(char* at, size_t bytes) {
    return mprotect(at, bytes, PROT_READ | PROT_WRITE) == 0;
}
void ClosePages(char* at, size_t bytes) {
    mprotect(at, bytes, PROT_NONE);
}
#endif

// Pages of their own for `bytes`; null when the guarded range is used up.
char* GuardedBlock(size_t bytes) {
    if (!state.pages)
        return nullptr;
    const size_t span = RoundUp(bytes, state.pageSize);
    if (GUARDED_BYTES - state.pagesUsed < span)
        return nullptr;
    char* block = state.pages + state.pagesUsed;
    if (!OpenPages(block, span))
        return nullptr;
    state.pagesUsed += span;
    return block;
}

// Whether the watch refuses this request; counts it.
bool Refuses(size_t size) {
    if (!state.watching)
        return false;
    ++state.requests;
    if (state.sizeWatched && size == state.watchedSize) {
        ++state.sizeRequests;
        if (state.sizeFails)
            return true;
    }
    if (state.refusals == 0)
        return false;
    if (state.passesBeforeRefusal > 0) {
        --state.passesBeforeRefusal;
        return false;
    }
    --state.refusals;
    return true;
}

// The caller's bytes, aligned to `alignment` (0: as malloc aligns); null
// when refused or when there is no memory.
void* Take(size_t size, size_t alignment, Form form) {
    StateLock lock;
    if (Refuses(size))
        return nullptr;
    const size_t slack = alignment;
    if (size > size_t(-1) - HEADER_SIZE - slack)
        return nullptr;
    const size_t bytes = HEADER_SIZE + slack + size;
    char* block = nullptr;
    bool guarded = false;
    if (state.watching && state.guarding) {
        block = GuardedBlock(bytes);
        guarded = block != nullptr;
    }
    if (!block)
        block = static_cast<char*>(std::malloc(bytes));
    if (!block)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    char* caller = block + HEADER_SIZE;
    if (alignment != 0)
        caller = block + (RoundUp(start + HEADER_SIZE, alignment) - start);
    Header* header = HeaderOf(caller);
    header->size = size;
    header->shift = uint32_t(caller - block);
    header->form = form;
    header->guarded = guarded;
    header->follower = 0;
    if (state.watching && state.sizeWatched && size == state.watchedSize) {
        header->follower = state.watch;
        ++state.sizeHeld;
    }
    state.held += size;
    if (state.held > state.peak)
        state.peak = state.held;
    return caller;
}

void Give(void* caller, Form form) {
    if (!caller)
        return;
    StateLock lock;
    Header* header = HeaderOf(caller);
    if (header->form != form) {
        std::fputs("HeapWatch: a block deleted by another form than it was made with\n", stderr);
        std::abort();
    }
    if (state.watching) {
        if (state.deletedCount < DELETES_MAX)
            state.deleted[state.deletedCount] = caller;
        ++state.deletedCount;
    }
    if (header->follower != 0 && header->follower == state.watch)
        --state.sizeHeld;
    state.held -= header->size;
    char* block = static_cast<char*>(caller) - header->shift;
    if (header->guarded) {
        ClosePages(block, RoundUp(header->shift + header->size, state.pageSize));
        return;
    }
    std::free(block);
}

#ifdef _WIN32
// Where this program's own code lies.
uintptr_t programStart;
uintptr_t programSize;

// Windows, and Wine as it does, swallow a fault inside a window procedure
// that the system calls back (WM_CREATE inside CreateWindowExA, among
// others) and carry on as if the procedure had returned. A touch of a
// guarded block, by any code, and a touch near a null pointer by this
// program's own code end the program here instead, before any handler of
// the system's sees them. The system's own code may probe a null pointer
// and handle it; that is left to it.
LONG CALLBACK EndAtAFault(EXCEPTION_POINTERS* fault) {
    const EXCEPTION_RECORD* record = fault->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const uintptr_t address = record->ExceptionInformation[1];
    const uintptr_t code = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
    const bool guarded = state.pages && address - reinterpret_cast<uintptr_t>(state.pages) < GUARDED_BYTES;
    const bool nearNull = address < 0x10000 && code - programStart < programSize;
    if (!guarded && !nearNull)
        return EXCEPTION_CONTINUE_SEARCH;
    std::fputs(guarded ? "HeapWatch: a deleted block was touched\n" : "HeapWatch: a null pointer was followed\n",
               stderr);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

void EndAtFaults() {
    static bool ending = false;
    if (ending)
        return;
    ending = true;
    const char* image = reinterpret_cast<const char*>(GetModuleHandleA(NULL));
    const IMAGE_NT_HEADERS* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    programStart = reinterpret_cast<uintptr_t>(image);
    programSize = headers->OptionalHeader.SizeOfImage;
    AddVectoredExceptionHandler(1, EndAtAFault);
}
#else
// Natively a fault ends the program wherever it happens.
void EndAtFaults() {}
#endif

void* TakeOrThrow(size_t size, size_t alignment, Form form) {
    void* caller = Take(size, alignment, form);
    if (!caller)
        throw std::bad_alloc();
    return caller;
}

}  // namespace

namespace testsupport {

HeapWatch::HeapWatch() {
    EndAtFaults();
    StateLock lock;
    ++state.watch;
    if (state.watch == 0)
        state.watch = 1;
    state.requests = 0;
    state.heldAtStart = state.held;
    state.peak = state.held;
    state.sizeWatched = false;
    state.sizeFails = false;
    state.sizeRequests = 0;
    state.sizeHeld = 0;
    state.passesBeforeRefusal = 0;
    state.refusals = 0;
    state.guarding = false;
    state.deletedCount = 0;
    state.watching = true;
    number = state.watch;
}

HeapWatch::~HeapWatch() {
    Stop();
}

// A watch that stopped before the latest began leaves that one alone.
void HeapWatch::Stop() {
    StateLock lock;
    if (number == state.watch)
        state.watching = false;
}

size_t HeapWatch::Allocations() const {
    return state.requests;
}

size_t HeapWatch::PeakBytes() const {
    return state.peak - state.heldAtStart;
}

void HeapWatch::WatchSize(size_t size, bool fail) {
    StateLock lock;
    state.watchedSize = size;
    state.sizeFails = fail;
    state.sizeWatched = true;
}

int HeapWatch::Requests() const {
    return state.sizeRequests;
}

int HeapWatch::Held() const {
    return state.sizeHeld;
}

void HeapWatch::FailAllocation(int nth, int count) {
    StateLock lock;
    state.passesBeforeRefusal = nth > 0 ? nth - 1 : 0;
    state.refusals = nth > 0 && count > 0 ? count : 0;
}

void HeapWatch::Guard() {
    StateLock lock;
    if (!state.pages) {
        state.pageSize = SystemPageSize();
        state.pages = ReservePages(GUARDED_BYTES);
    }
    state.guarding = true;
}

int HeapWatch::TimesDeleted(const void* address) const {
    int times = 0;
    for (size_t i = 0; i < state.deletedCount && i < DELETES_MAX; ++i)
        times += state.deleted[i] == address;
    return times;
}

bool HeapWatch::Complete() const {
    return state.deletedCount <= DELETES_MAX;
}

}  // namespace testsupport

// The program's own operator new and delete, every form of them.
void* operator new(std::size_t size) {
    return TakeOrThrow(size, 0, SINGLE_FORM);
}
void* operator new[](std::size_t size) {
    return TakeOrThrow(size, 0, ARRAY_FORM);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Take(size, 0, SINGLE_FORM);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Take(size, 0, ARRAY_FORM);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return TakeOrThrow(size, size_t(alignment), SINGLE_FORM);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return TakeOrThrow(size, size_t(alignment), ARRAY_FORM);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Take(size, size_t(alignment), SINGLE_FORM);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Take(size, size_t(alignment), ARRAY_FORM);
}

void operator delete(void* block) noexcept {
    Give(block, SINGLE_FORM);
}
void operator delete[](void* block) noexcept {
    Give(block, ARRAY_FORM);
}
void operator delete(void* block, std::size_t) noexcept {
    Give(block, SINGLE_FORM);
}
void operator delete[](void* block, std::size_t) noexcept {
    Give(block, ARRAY_FORM);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Give(block, SINGLE_FORM);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Give(block, ARRAY_FORM);
}
void operator delete(void* block, std::align_val_t) noexcept {
    Give(block, SINGLE_FORM);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    Give(block, ARRAY_FORM);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    Give(block, SINGLE_FORM);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    Give(block, ARRAY_FORM);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Give(block, SINGLE_FORM);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Give(block, ARRAY_FORM);
}
