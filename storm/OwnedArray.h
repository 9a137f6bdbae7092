// A non-copyable owner of a heap array that never throws: the reader runs
// behind DLL exports, where an allocation failure must become a 0 result.
#ifndef STORM_OWNEDARRAY_H
#define STORM_OWNEDARRAY_H

#include <cstddef>
#include <new>

namespace storm {

template <typename T>
class OwnedArray {
public:
    OwnedArray() = default;
    ~OwnedArray() { delete[] items; }
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;

    // Replaces the contents with `itemCount` default-initialised items; false
    // (and empty) when the memory cannot be had.
    bool Allocate(size_t itemCount) {
        Release();
        if (itemCount == 0) {
            return true;
        }
        items = new (std::nothrow) T[itemCount];
        if (!items) {
            return false;
        }
        count = itemCount;
        return true;
    }
    // Keeps the current array when it already holds at least `itemCount` items.
    bool Reserve(size_t itemCount) { return itemCount <= count || Allocate(itemCount); }
    void Release() {
        delete[] items;
        items = nullptr;
        count = 0;
    }

    T* Get() { return items; }
    const T* Get() const { return items; }
    size_t Count() const { return count; }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }

private:
    T* items = nullptr;
    size_t count = 0;
};

}  // namespace storm

#endif
