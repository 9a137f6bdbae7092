// Helpers for the window tests: archives and list files written by our
// writer, reading a real list-view back, and a watch on non-throwing new
// that can make allocations of one size fail, and a heap that faults on a
// use after delete.
#ifndef TESTS_UI_UITESTSUPPORT_H
#define TESTS_UI_UITESTSUPPORT_H

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/win32/ListViewReader.h"
#include "tools/MpqWriter.h"

namespace uitest {

// A member with deterministic content of `size` bytes, stored as it is.
mpqwriter::Member MemberOf(const std::string& name, size_t size, uint32_t seed);

bool WriteArchive(const std::string& path, const std::vector<mpqwriter::Member>& members);
// One line per name, each ended by CR LF.
bool WriteListFile(const std::string& path, const std::vector<std::string>& names);

// Reading a list-view back through its own messages.
using testsupport::HeaderItemCount;
using testsupport::ItemCount;
using testsupport::ItemData;
using testsupport::ItemText;

// While one exists, non-throwing new of exactly `size` bytes is counted
// and, when `fail` is set, answered with null.
class NothrowNewWatch {
public:
    NothrowNewWatch(size_t size, bool fail);
    ~NothrowNewWatch();
    int Requests() const;

private:
    NothrowNewWatch(const NothrowNewWatch&);
    NothrowNewWatch& operator=(const NothrowNewWatch&);
};

// While one exists, every non-throwing new (how the program makes its
// windows' objects, the archive context and the row records) gets pages of
// its own, and deleting such a block, then or later, makes its pages
// inaccessible for good: a use of a freed object faults at once instead of
// finding its old bytes.
class GuardedHeap {
public:
    GuardedHeap();
    ~GuardedHeap();

private:
    GuardedHeap(const GuardedHeap&);
    GuardedHeap& operator=(const GuardedHeap&);
};

// What a test of a main window leaves behind goes: the window if it still
// stands, the messages and quit messages waiting, and the window class.
void ForgetMainWindow(HWND window, const char* className, HINSTANCE instance);

// Pumps what is waiting in this thread's queue, leaving a quit message
// there for the caller to find.
void PumpMessages();

}  // namespace uitest

#endif
