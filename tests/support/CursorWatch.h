// A watch on the cursor of the test's own thread, for the tests of the wait
// cursor: while one exists, the cursor at every message sent to a window of
// this thread is noted as the message arrives, so a test sees which cursor a
// command had set while it worked, and over its dialogs. That is the
// thread's cursor (GetCursor), not yet what the screen shows: under Wine the
// two differ while a busy thread reads no events, and win32/ShownPointer.h
// reads the screen's.
#ifndef TESTS_SUPPORT_CURSORWATCH_H
#define TESTS_SUPPORT_CURSORWATCH_H

#include <windows.h>

#include <vector>

namespace testsupport {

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

}  // namespace testsupport

#endif
