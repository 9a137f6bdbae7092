// Replaces this program's non-throwing operator new and plain operator
// delete (both over malloc and free, as the runtime's own are) to fail and
// count the archive context's cells.
#include "CellHeap.h"

#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

enum { MAX_TRACKED = 64 };

void* tracked[MAX_TRACKED];
int failCountdown = 0;

void Track(void* p)
{
    for (int i = 0; i < MAX_TRACKED; ++i) {
        if (!tracked[i]) {
            tracked[i] = p;
            return;
        }
    }
}

void Untrack(void* p)
{
    for (int i = 0; i < MAX_TRACKED; ++i) {
        if (tracked[i] == p) {
            tracked[i] = 0;
            return;
        }
    }
}

}  // namespace

namespace cellheap {

void FailAllocation(int nth)
{
    failCountdown = nth;
}

int CellsHeld()
{
    int held = 0;
    for (int i = 0; i < MAX_TRACKED; ++i)
        held += tracked[i] != 0;
    return held;
}

}  // namespace cellheap

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (failCountdown > 0 && --failCountdown == 0)
        return 0;
    void* p = std::malloc(size ? size : 1);
    if (p && size == sizeof(HANDLE))
        Track(p);
    return p;
}

void operator delete(void* p) noexcept
{
    if (p)
        Untrack(p);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
