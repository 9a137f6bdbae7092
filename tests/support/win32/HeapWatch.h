// A watch on this test program's heap: the program's own non-throwing
// operator new and its operator delete (over malloc and free, as the
// runtime's are) serve the code under test, and while a HeapWatch lives they
// can count, refuse and guard allocations and note every delete, so a
// failing heap, a leak, a double delete and a use after delete show in tests.
// One watch at a time.
#ifndef TESTS_SUPPORT_WIN32_HEAPWATCH_H
#define TESTS_SUPPORT_WIN32_HEAPWATCH_H

#include <cstddef>

namespace testsupport {

class HeapWatch {
public:
    // Notes every delete from now; nothing else until told.
    HeapWatch();
    ~HeapWatch();
    // Ends the watch early; what it noted can still be read.
    void Stop();

    // Non-throwing new of exactly `size` bytes is counted, and the blocks
    // so given are followed until deleted; when `fail` is set each such
    // request is answered with null instead.
    void WatchSize(std::size_t size, bool fail = false);
    int Requests() const;
    // Blocks of the watched size given and not yet deleted (up to 64 followed).
    int Held() const;

    // The nth non-throwing new from now (1: the next) is answered with
    // null; 0 lets all succeed.
    void FailAllocation(int nth);

    // Every non-throwing new from now gets pages of its own, and deleting
    // such a block, then or later, makes its pages inaccessible for good:
    // a use of a freed object faults at once instead of finding its old bytes.
    void Guard();

    // How often `address` was deleted while watching.
    int TimesDeleted(const void* address) const;
    // False when more deletes came than could be noted.
    bool Complete() const;

private:
    HeapWatch(const HeapWatch&);
    HeapWatch& operator=(const HeapWatch&);
};

}  // namespace testsupport

#endif
