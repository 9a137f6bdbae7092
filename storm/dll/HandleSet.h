// The set of handles storm.dll has given out and not yet taken back, so a
// stale or made-up handle is refused instead of followed. Open addressing,
// grown with non-throwing allocation.
#ifndef STORM_DLL_HANDLESET_H
#define STORM_DLL_HANDLESET_H

#include <cstddef>
#include <cstdint>

namespace storm {

class HandleSet {
public:
    HandleSet() = default;
    ~HandleSet();
    HandleSet(const HandleSet&) = delete;
    HandleSet& operator=(const HandleSet&) = delete;

    // False when the memory for it cannot be had (or `handle` is null).
    bool Insert(const void* handle);
    bool Contains(const void* handle) const;
    void Erase(const void* handle);
    // Walks every slot: At(slot) is the member there, or null.
    size_t Capacity() const { return capacity; }
    const void* At(size_t slot) const;

private:
    size_t SlotOf(const void* handle) const;
    bool Grow();

    const void** slots = nullptr;  // null: free; ERASED: a removed entry
    size_t capacity = 0;           // a power of two
    size_t used = 0;               // members and erased slots
    size_t members = 0;
};

}  // namespace storm

#endif
