// A watch on this test program's heap. A program that links the heap watch
// gets its own operator new and operator delete in every form (single and
// array, throwing and non-throwing, aligned, sized deletes), over malloc and
// free, so everything the code under test allocates with new meets the
// watch. While a HeapWatch lives they count, follow, refuse and guard
// allocations and note every delete, so that a failing heap, a leak, a
// double delete and a use after delete show in tests. At any time, watched
// or not, a block deleted by another form than it was made with (delete of
// new[], delete[] of new) stops the program with a message. On Windows, from
// the first watch on, a touch of a deleted guarded block, or of a null
// pointer by the program's own code, ends the program also inside a window
// procedure that the system calls back, where the system would swallow it.
// One watch at a time: a watch begins where the one before it has stopped.
// Portable, for the tests of both trees.
#ifndef TESTS_SUPPORT_HEAPWATCH_H
#define TESTS_SUPPORT_HEAPWATCH_H

#include <cstddef>

namespace testsupport {

class HeapWatch {
public:
    // Counts every request and notes every delete from now; nothing else
    // until told.
    HeapWatch();
    ~HeapWatch();
    // Ends the watch early; what it noted can be read until the next watch
    // begins.
    void Stop();

    // Requests of every form since the watch began, refused ones included.
    size_t Allocations() const;
    // The most bytes that blocks held at once while watching, beyond what
    // they held when the watch began.
    size_t PeakBytes() const;

    // Requests of exactly `size` bytes, of any form, are counted, and the
    // blocks so given are followed until deleted (then or after the watch);
    // when `fail` is set each such request is refused instead.
    void WatchSize(size_t size, bool fail = false);
    int Requests() const;
    // Blocks of the watched size given and not yet deleted.
    int Held() const;

    // The nth request from now (1: the next) and the `count` - 1 behind it
    // are refused, whatever their form or size; 0 lets all succeed. A
    // refused non-throwing new gives null, a refused throwing one throws
    // std::bad_alloc.
    void FailAllocation(int nth, int count = 1);

    // Every request from now gets pages of its own, and deleting such a
    // block, then or later, makes its pages inaccessible for good: a use of
    // a freed object, and a second delete of it, fault at once instead of
    // finding its old bytes. (Once 64 MiB of pages are given, the ordinary
    // heap serves.)
    void Guard();

    // How often `address` was deleted while watching.
    int TimesDeleted(const void* address) const;
    // False when more deletes came than could be noted (65536).
    bool Complete() const;

private:
    HeapWatch(const HeapWatch&);
    HeapWatch& operator=(const HeapWatch&);

    unsigned number;  // of the watches so far
};

}  // namespace testsupport

#endif
