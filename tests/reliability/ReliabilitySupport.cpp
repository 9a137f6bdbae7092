// The Windows reliability tests' helpers (see ReliabilitySupport.h).
#include "tests/reliability/ReliabilitySupport.h"

namespace reliability {
namespace {

// Handle values are multiples of 4, given out from the lowest free one; a
// test process holds far fewer than this (a leak of a thousand included).
const ULONG_PTR kHighestHandleValue = 0x4000;

}  // namespace

bool WriteTextFile(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = text.empty() || (WriteFile(file, text.data(), DWORD(text.size()), &written, NULL) &&
                                     written == text.size());
    CloseHandle(file);
    return ok;
}

int OpenHandleCount() {
    int count = 0;
    for (ULONG_PTR value = 4; value < kHighestHandleValue; value += 4) {
        DWORD flags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

size_t HeapBusyBytes() {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    size_t busy = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = NULL;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return busy;
}

}  // namespace reliability
