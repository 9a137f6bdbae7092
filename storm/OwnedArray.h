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
    ~OwnedArray() { delete[] items_; }
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;

    // Replaces the contents with `count` default-initialised items; false
    // (and empty) when the memory cannot be had.
    bool Allocate(size_t count) {
        Release();
        if (count == 0)
            return true;
        items_ = new (std::nothrow) T[count];
        if (!items_)
            return false;
        count_ = count;
        return true;
    }
    // Keeps the current array when it already holds at least `count` items.
    bool Reserve(size_t count) { return count <= count_ || Allocate(count); }
    void Release() {
        delete[] items_;
        items_ = nullptr;
        count_ = 0;
    }

    T* Get() { return items_; }
    const T* Get() const { return items_; }
    size_t Count() const { return count_; }
    T& operator[](size_t i) { return items_[i]; }
    const T& operator[](size_t i) const { return items_[i]; }

private:
    T* items_ = nullptr;
    size_t count_ = 0;
};

}  // namespace storm

#endif
