// A lookup index for hash tables whose probe runs are long: a table with no
// empty entry makes every absent name's probe walk the whole table, and a
// crowded one makes it walk far. The index sorts the entries a search can
// take by their name checks and answers exactly what the linear probe
// answers, for the cost of a binary search.
#ifndef STORM_LOOKUPINDEX_H
#define STORM_LOOKUPINDEX_H

#include "storm/OwnedArray.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace storm {

struct HashEntry;

// Which block indexes a search may take (in range, existing, inside the
// source); the rest are passed over.
class BlockTest {
public:
    virtual ~BlockTest() = default;
    virtual bool Usable(uint32_t blockIndex) const = 0;
};

// Measures the runs of entries that are not empty while a table is read,
// one entry after the other, to tell whether an index pays. Without
// branches, and only a sum beside the running length, so it costs nothing
// beside decrypting the entries; the longest run is looked for afterwards,
// and only when the sum says a run may be that long.
class RunMeter {
public:
    void Add(bool empty) {
        run = (run + 1) & (0 - uint64_t(!empty));
        // Over all starts, the entries each start's probe passes: a run of
        // L costs L + (L - 1) + ... + 1, which the running length sums.
        probeSum += run;
    }
    // True when the runs make the linear probe too dear: no empty entry,
    // a long run, or a long probe for an average absent name. `tags` are
    // the `present` entries added (0: empty); the rest, up to `entries`,
    // count as empty.
    bool Pays(const uint8_t* tags, size_t present, uint32_t entries) const;

private:
    uint64_t run = 0;
    uint64_t probeSum = 0;
};

class LookupIndex {
public:
    // Builds the index over the table, which must outlive it. False when
    // the memory cannot be had; the index is then empty.
    bool Build(const HashEntry* table, size_t presentEntries, uint32_t tableEntries, const BlockTest& blocks);
    bool Built() const { return built; }
    void Release();

    // The slot whose entry the linear probe from `start` takes for the
    // name with these checks: the first usable match with the neutral
    // locale, else the first usable match. False when the probe finds none.
    // `nameB` is asked for only when some entry has the first check.
    template <typename NameB>
    bool Find(uint32_t start, uint32_t nameA, NameB nameB, uint32_t* slot) const {
        const Key* first = nullptr;
        const Key* last = nullptr;
        if (!FindName(nameA, &first, &last)) {
            return false;
        }
        return FindFrom(first, last, start, nameA, nameB(), slot);
    }

private:
    struct Key {
        uint32_t nameA;
        uint32_t nameB;
        uint32_t order;  // the slot, with OTHER_LOCALE set when the locale is not neutral
    };
    static constexpr uint32_t OTHER_LOCALE = 0x80000000u;

    // The keys whose first check's high bits are nameA's: [*first, *last),
    // from the first with nameA itself. False when none has nameA.
    bool FindName(uint32_t nameA, const Key** first, const Key** last) const;
    bool FindFrom(const Key* first, const Key* last, uint32_t start, uint32_t nameA, uint32_t nameB,
                  uint32_t* slot) const;
    // The first key of [from, to) met going up from `start`, wrapping round.
    static const Key* FirstFrom(const Key* from, const Key* to, uint32_t start);
    bool Reachable(uint32_t start, uint32_t slot) const;
    // Empty entries in slots [0, end).
    size_t EmptiesBefore(size_t end) const;

    bool built = false;
    size_t present = 0;
    uint32_t entries = 0;
    OwnedArray<Key> keys;  // sorted by name checks, then order
    // Where the keys of each value of the first check's high bits begin,
    // and one more entry for the end: most lookups look at one key.
    OwnedArray<uint32_t> buckets;
    unsigned bucketShift = 32;
    OwnedArray<uint64_t> emptyBits;      // bit i: slot i is empty
    OwnedArray<uint32_t> emptiesBefore;  // empty slots before each word of emptyBits
};

}  // namespace storm

#endif
