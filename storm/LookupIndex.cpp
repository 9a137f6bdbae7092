// The lookup index. A probe from `start` walks up, wrapping round, until an
// empty entry; entries past the source's end are empty, so a table read in
// part never wraps. An entry is thus reached when no empty entry lies
// between the start and it, which a count of the empty entries before each
// slot answers at once. Of the entries of one name the probe takes the
// first neutral one it reaches, else the first one: the keys of a name hold
// its neutral entries, then the others, each in slot order, so the first
// of each met from the start is one binary search away. The keys are found
// through buckets of the first check's high bits, about one key to a
// bucket, so an absent name costs a look at one bucket and one key.
#include "storm/LookupIndex.h"

#include "storm/MpqArchive.h"
#include "storm/MpqFormat.h"

#include <algorithm>

namespace storm {
namespace {

// An absent name's probe may pass this many entries on average, and at
// most this many in all, before an index pays. A half-full table passes
// two or three on average.
const uint64_t AVERAGE_PROBE_LIMIT = 16;
const uint64_t LONGEST_PROBE_LIMIT = 1024;

bool IsEmpty(const HashEntry& e) {
    return e.blockIndex == HASH_SLOT_EMPTY;
}

// The longest run of tags that are not 0 in tags[0, count).
uint64_t LongestRun(const uint8_t* tags, size_t count) {
    uint64_t run = 0, longest = 0;
    for (size_t i = 0; i < count; ++i) {
        run = (run + 1) & (0 - uint64_t(tags[i] != 0));
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

bool RunMeter::Pays(const uint8_t* tags, size_t present, uint32_t entries) const {
    uint64_t sum = probeSum;
    if (present == entries) {
        if (run == present) {
            return true;  // no empty entry: an absent name's probe walks the whole table
        }
        // The probe wraps round: the run at the end goes on into the one
        // at the start.
        uint64_t firstRun = 0;
        while (tags[firstRun] != 0) {
            ++firstRun;
        }
        sum += firstRun * run;
        if (run + firstRun > LONGEST_PROBE_LIMIT) {
            return true;
        }
    }
    if (sum > AVERAGE_PROBE_LIMIT * entries) {
        return true;
    }
    // A run of L entries adds L(L + 1) / 2 to the sum by itself: below the
    // share of a run one longer than the limit, no run is that long.
    const uint64_t tooLong = LONGEST_PROBE_LIMIT + 1;
    if (sum < tooLong * (tooLong + 1) / 2) {
        return false;
    }
    return LongestRun(tags, present) > LONGEST_PROBE_LIMIT;
}

bool LookupIndex::Build(const HashEntry* table, size_t presentEntries, uint32_t tableEntries,
                        const BlockTest& blocks) {
    Release();
    if (presentEntries >= OTHER_LOCALE) {
        return false;  // a slot must fit beside the locale bit
    }

    size_t usable = 0;
    for (size_t i = 0; i < presentEntries; ++i) {
        usable += table[i].blockIndex < HASH_SLOT_DELETED && blocks.Usable(table[i].blockIndex);
    }
    const size_t words = presentEntries / 64 + 1;
    // About one key per bucket.
    unsigned bucketBits = 0;
    while (bucketBits < 24 && (size_t(2) << bucketBits) <= usable) {
        ++bucketBits;
    }
    if (!keys.Allocate(usable) || !buckets.Allocate((size_t(1) << bucketBits) + 1) ||
        !emptyBits.Allocate(words) || !emptiesBefore.Allocate(words)) {
        Release();
        return false;
    }

    size_t k = 0;
    for (size_t w = 0; w < words; ++w) {
        emptyBits[w] = 0;
    }
    for (size_t i = 0; i < presentEntries; ++i) {
        const HashEntry& e = table[i];
        if (IsEmpty(e)) {
            emptyBits[i / 64] |= uint64_t(1) << (i % 64);
        }
        if (e.blockIndex >= HASH_SLOT_DELETED || !blocks.Usable(e.blockIndex)) {
            continue;
        }
        keys[k++] = Key{e.nameA, e.nameB, uint32_t(i) | (e.locale != 0 ? OTHER_LOCALE : 0)};
    }
    uint32_t empties = 0;
    for (size_t w = 0; w < words; ++w) {
        emptiesBefore[w] = empties;
        empties += uint32_t(__builtin_popcountll(emptyBits[w]));
    }
    std::sort(keys.Get(), keys.Get() + usable, [](const Key& a, const Key& b) {
        if (a.nameA != b.nameA) {
            return a.nameA < b.nameA;
        }
        if (a.nameB != b.nameB) {
            return a.nameB < b.nameB;
        }
        return a.order < b.order;
    });
    bucketShift = 32 - bucketBits;
    size_t key = 0;
    for (size_t bucket = 0; bucket < buckets.Count(); ++bucket) {
        while (key < usable && (uint64_t(keys[key].nameA) >> bucketShift) < bucket) {
            ++key;
        }
        buckets[bucket] = uint32_t(key);
    }
    present = presentEntries;
    entries = tableEntries;
    built = true;
    return true;
}

void LookupIndex::Release() {
    built = false;
    present = 0;
    entries = 0;
    keys.Release();
    buckets.Release();
    bucketShift = 32;
    emptyBits.Release();
    emptiesBefore.Release();
}

bool LookupIndex::FindName(uint32_t nameA, const Key** first, const Key** last) const {
    const size_t bucket = size_t(uint64_t(nameA) >> bucketShift);
    const Key* from = keys.Get() + buckets[bucket];
    *last = keys.Get() + buckets[bucket + 1];
    from = std::lower_bound(from, *last, nameA, [](const Key& k, uint32_t a) { return k.nameA < a; });
    *first = from;
    return from != *last && from->nameA == nameA;
}

bool LookupIndex::FindFrom(const Key* first, const Key* last, uint32_t start, uint32_t nameA, uint32_t nameB,
                           uint32_t* slot) const {
    auto namesOf = [](const Key& k) { return uint64_t(k.nameA) << 32 | k.nameB; };
    const uint64_t names = uint64_t(nameA) << 32 | nameB;
    const Key* from =
        std::lower_bound(first, last, names, [&](const Key& k, uint64_t n) { return namesOf(k) < n; });
    const Key* to =
        std::upper_bound(from, last, names, [&](uint64_t n, const Key& k) { return n < namesOf(k); });
    if (from == to) {
        return false;
    }
    const Key* others = std::lower_bound(from, to, OTHER_LOCALE,
                                         [](const Key& k, uint32_t order) { return k.order < order; });

    // Reach ends the probe's run, so if the first neutral entry met is not
    // reached, none is, and the first entry met is then of another locale.
    for (const Key* candidate : {FirstFrom(from, others, start), FirstFrom(others, to, start)}) {
        if (!candidate) {
            continue;
        }
        const uint32_t found = candidate->order & ~OTHER_LOCALE;
        if (!Reachable(start, found)) {
            continue;
        }
        *slot = found;
        return true;
    }
    return false;
}

const LookupIndex::Key* LookupIndex::FirstFrom(const Key* from, const Key* to, uint32_t start) {
    if (from == to) {
        return nullptr;
    }
    const uint32_t base = from->order & OTHER_LOCALE;
    const Key* at = std::lower_bound(from, to, base | start,
                                     [](const Key& k, uint32_t order) { return k.order < order; });
    return at != to ? at : from;
}

bool LookupIndex::Reachable(uint32_t start, uint32_t slot) const {
    if (start >= present) {
        return false;
    }
    if (slot >= start) {
        return EmptiesBefore(slot) == EmptiesBefore(start);
    }
    // Behind the start: only a probe that wraps round gets there.
    return present == entries && EmptiesBefore(present) == EmptiesBefore(start) && EmptiesBefore(slot) == 0;
}

size_t LookupIndex::EmptiesBefore(size_t end) const {
    const size_t word = end / 64;
    const uint64_t below = (uint64_t(1) << (end % 64)) - 1;
    return emptiesBefore[word] + size_t(__builtin_popcountll(emptyBits[word] & below));
}

}  // namespace storm
