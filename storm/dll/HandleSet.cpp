// Open-addressed pointer set with linear probing.
#include "storm/dll/HandleSet.h"

#include <new>

namespace storm {
namespace {

const void* const ERASED = reinterpret_cast<const void*>(uintptr_t(1));
const size_t FIRST_CAPACITY = 64;

// Handles that lie near each other in memory, as the records of members
// opened one after the other do, share a cache line of the set: the few
// in one 256-byte span take neighbouring slots of one line. The spans
// themselves are mixed over the whole set, so that no long run of taken
// slots forms where many records lie close together.
size_t Spread(const void* handle) {
    const uintptr_t bits = reinterpret_cast<uintptr_t>(handle);
    const uint32_t span = uint32_t(bits >> 8) ^ uint32_t(uint64_t(bits) >> 32);
    // Multiplicative hashing: the middle bits of the product, which the
    // set's mask keeps, differ widely from one span to the next.
    return size_t((span * 2654435769u) >> 8) << 4 | size_t(bits >> 4 & 15);
}

}  // namespace

HandleSet::~HandleSet() {
    delete[] slots;
}

size_t HandleSet::SlotOf(const void* handle) const {
    const size_t mask = capacity - 1;
    for (size_t slot = Spread(handle) & mask;; slot = (slot + 1) & mask) {
        if (slots[slot] == handle || slots[slot] == nullptr) {
            return slot;
        }
    }
}

bool HandleSet::Grow() {
    const size_t newCapacity =
        capacity == 0 ? FIRST_CAPACITY : (members * 4 > capacity ? capacity * 2 : capacity);
    const void** newSlots = new (std::nothrow) const void*[newCapacity]();
    if (!newSlots) {
        return false;
    }
    const void** old = slots;
    const size_t oldCapacity = capacity;
    slots = newSlots;
    capacity = newCapacity;
    used = members;
    for (size_t i = 0; i < oldCapacity; ++i) {
        if (old[i] != nullptr && old[i] != ERASED) {
            slots[SlotOf(old[i])] = old[i];
        }
    }
    delete[] old;
    return true;
}

bool HandleSet::Insert(const void* handle) {
    if (handle == nullptr || handle == ERASED) {
        return false;
    }
    // At most half full, erased slots counted, so probes stay short and
    // always meet a free slot.
    if ((used + 1) * 2 > capacity && !Grow()) {
        return false;
    }
    // One probe: it ends at the handle (already in) or at a free slot; the
    // first erased slot on the way is where a new handle goes.
    const size_t mask = capacity - 1;
    size_t target = capacity;
    size_t slot = Spread(handle) & mask;
    for (; slots[slot] != nullptr; slot = (slot + 1) & mask) {
        if (slots[slot] == handle) {
            return true;
        }
        if (slots[slot] == ERASED && target == capacity) {
            target = slot;
        }
    }
    if (target == capacity) {
        target = slot;
        ++used;
    }
    slots[target] = handle;
    ++members;
    return true;
}

bool HandleSet::Contains(const void* handle) const {
    if (capacity == 0 || handle == nullptr || handle == ERASED) {
        return false;
    }
    return slots[SlotOf(handle)] == handle;
}

void HandleSet::Erase(const void* handle) {
    if (!Contains(handle)) {
        return;
    }
    slots[SlotOf(handle)] = ERASED;
    --members;
}

const void* HandleSet::At(size_t slot) const {
    const void* handle = slots[slot];
    return handle == ERASED ? nullptr : handle;
}

}  // namespace storm
