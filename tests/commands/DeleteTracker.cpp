// The test program's operator delete: it frees as usual and, while a
// DeleteTracker watches, notes the address in a fixed table (no allocation
// may happen inside a deallocation).
#include "DeleteTracker.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

const int TABLE_SIZE = 1 << 16;
const void* deleted[TABLE_SIZE];
int deletedCount = 0;
bool watching = false;

void Note(void* address)
{
    if (watching && address) {
        if (deletedCount < TABLE_SIZE)
            deleted[deletedCount] = address;
        ++deletedCount;
    }
}

}  // namespace

void operator delete(void* address) noexcept
{
    Note(address);
    std::free(address);
}

void operator delete(void* address, std::size_t) noexcept
{
    Note(address);
    std::free(address);
}

DeleteTracker::DeleteTracker()
{
    deletedCount = 0;
    watching = true;
}

DeleteTracker::~DeleteTracker()
{
    Stop();
}

void DeleteTracker::Stop()
{
    watching = false;
}

int DeleteTracker::TimesDeleted(const void* address) const
{
    int times = 0;
    for (int i = 0; i < deletedCount && i < TABLE_SIZE; ++i) {
        if (deleted[i] == address)
            ++times;
    }
    return times;
}

bool DeleteTracker::Complete() const
{
    return deletedCount <= TABLE_SIZE;
}
