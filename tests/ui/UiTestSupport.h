// Helpers for the window tests: archives and list files written by our
// writer, reading a real list-view back, and a watch on non-throwing new
// that can make allocations of one size fail.
#ifndef TESTS_UI_UITESTSUPPORT_H
#define TESTS_UI_UITESTSUPPORT_H

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tools/MpqWriter.h"

namespace uitest {

// A member with deterministic content of `size` bytes, stored as it is.
mpqwriter::Member MemberOf(const std::string& name, size_t size, uint32_t seed);

bool WriteArchive(const std::string& path, const std::vector<mpqwriter::Member>& members);
// One line per name, each ended by CR LF.
bool WriteListFile(const std::string& path, const std::vector<std::string>& names);

// While one exists, notes this thread's cursor at every message sent to a
// window of this thread, as the message arrives: what the pointer showed
// while a command worked, and over its dialogs.
class CursorWatch {
public:
    CursorWatch();
    ~CursorWatch();
    // The cursors at the messages `message` to `window`, in the order they
    // came; and at those to any dialog or message box ("#32770").
    std::vector<HCURSOR> At(HWND window, UINT message) const;
    std::vector<HCURSOR> AtDialogs(UINT message) const;

private:
    struct Seen {
        HWND window;
        bool dialog;
        UINT message;
        HCURSOR cursor;
    };
    CursorWatch(const CursorWatch&);
    CursorWatch& operator=(const CursorWatch&);
    static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam);
    HHOOK hook;
    std::vector<Seen> seen;
};

// Reading a list-view back through its own messages.
int ItemCount(HWND list);
std::string ItemText(HWND list, int row, int subItem);
LPARAM ItemData(HWND list, int row);
int HeaderItemCount(HWND list);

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

// Pumps what is waiting in this thread's queue, leaving a quit message
// there for the caller to find.
void PumpMessages();

}  // namespace uitest

#endif
