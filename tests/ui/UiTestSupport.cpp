// The window tests' helpers: archives on disk, list-view read-back, the
// watch on non-throwing new and the guarded heap.
#include "tests/ui/UiTestSupport.h"

#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <new>

namespace uitest {

namespace {

size_t watchedSize = 0;
bool watchActive = false;
bool watchFails = false;
int watchedRequests = 0;

// Every block the guarded heap ever gave; its pages are never reused.
const int GUARDED_BLOCKS_MAX = 4096;
void* guardedBlocks[GUARDED_BLOCKS_MAX];
int guardedCount = 0;
bool guarding = false;

// Null when the table is full; the caller then takes the ordinary heap.
void* GuardedAllocate(size_t size) {
    if (guardedCount == GUARDED_BLOCKS_MAX) {
        return NULL;
    }
    void* block = VirtualAlloc(NULL, size == 0 ? 1 : size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (block) {
        guardedBlocks[guardedCount++] = block;
    }
    return block;
}

bool IsGuarded(const void* block) {
    for (int i = 0; i < guardedCount; ++i) {
        if (guardedBlocks[i] == block) {
            return true;
        }
    }
    return false;
}

void Release(void* block) {
    if (block && IsGuarded(block)) {
        MEMORY_BASIC_INFORMATION pages;
        VirtualQuery(block, &pages, sizeof pages);
        DWORD previous;
        VirtualProtect(block, pages.RegionSize, PAGE_NOACCESS, &previous);
        return;
    }
    std::free(block);
}

}  // namespace

mpqwriter::Member MemberOf(const std::string& name, size_t size, uint32_t seed) {
    return testsupport::MakeMember(name, mpqwriter::TestBytes(size, seed, false));
}

bool WriteArchive(const std::string& path, const std::vector<mpqwriter::Member>& members) {
    return mpqwriter::WriteFileBytes(path, mpqwriter::BuildArchive(members, mpqwriter::Options()));
}

bool WriteListFile(const std::string& path, const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += names[i] + "\r\n";
    }
    return mpqwriter::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

NothrowNewWatch::NothrowNewWatch(size_t size, bool fail) {
    watchedSize = size;
    watchFails = fail;
    watchedRequests = 0;
    watchActive = true;
}

NothrowNewWatch::~NothrowNewWatch() {
    watchActive = false;
}

int NothrowNewWatch::Requests() const {
    return watchedRequests;
}

GuardedHeap::GuardedHeap() {
    guarding = true;
}

GuardedHeap::~GuardedHeap() {
    guarding = false;
}

void ForgetMainWindow(HWND window, const char* className, HINSTANCE instance) {
    if (window && IsWindow(window)) {
        DestroyWindow(window);
    }
    PumpMessages();
    MSG quit;
    while (PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    UnregisterClassA(className, instance);
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace uitest

// Replaces the runtime's non-throwing new for the whole test program, so
// the code under test meets the watch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (uitest::watchActive && size == uitest::watchedSize) {
        ++uitest::watchedRequests;
        if (uitest::watchFails) {
            return NULL;
        }
    }
    if (uitest::guarding) {
        if (void* block = uitest::GuardedAllocate(size)) {
            return block;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

// Frees as the runtime does, but a block of the guarded heap only loses
// its access.
void operator delete(void* block) noexcept {
    uitest::Release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    uitest::Release(block);
}
