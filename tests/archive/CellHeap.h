// Watches the one-word cells the archive context takes from the heap: this
// program's non-throwing operator new can be told to fail, and the cells
// still held can be counted, so leaks and a failing heap show in tests.
#ifndef TESTS_ARCHIVE_CELLHEAP_H
#define TESTS_ARCHIVE_CELLHEAP_H

namespace cellheap {

// The nth non-throwing allocation from now (1: the next) returns null;
// 0 lets all succeed.
void FailAllocation(int nth);

// Non-throwing allocations of one handle's size not yet deleted.
int CellsHeld();

}  // namespace cellheap

#endif
