// Showing a system cursor for the length of a scope.
#include "ui/ShownCursor.h"

namespace {

// Makes `cursor` the one shown and gives the one before. Wine changes the
// pointer's image on the screen only for the window that it last learnt
// the pointer is over, and it learns that from the display's events, which
// a thread at work reads none of: after a dialog or a message box went, the
// news that the pointer is over our window again waits among them, and the
// pointer would keep the old image for the whole job. Asking what input is
// waiting makes Wine read those events, so the change shows at once. On
// Windows the question changes nothing; no message is taken or dispatched.
HCURSOR Show(HCURSOR cursor) {
    const HCURSOR previous = SetCursor(cursor);
    GetQueueStatus(QS_ALLINPUT);
    return previous;
}

// The system's cursors are shared: a handle, once loaded, stays good for
// the process's life. Wine looks a system cursor up afresh at every
// LoadCursorA, which costs more than showing it, so the two that come and
// go around every job are loaded at their first use and kept. Cursors are
// shown by the window's thread alone, so the two need no lock.
HCURSOR keptWait = nullptr;
HCURSOR keptArrow = nullptr;

HCURSOR SystemCursor(LPCSTR name) {
    HCURSOR* kept = name == IDC_WAIT ? &keptWait : name == IDC_ARROW ? &keptArrow : nullptr;
    if (kept == nullptr) {
        return LoadCursorA(nullptr, name);
    }
    if (*kept == nullptr) {
        *kept = LoadCursorA(nullptr, name);
    }
    return *kept;
}

}  // namespace

ShownCursor::ShownCursor(LPCSTR systemCursor) : previous(Show(SystemCursor(systemCursor))) {}

// A thread that never set a cursor has none to go back to; with none the
// pointer would vanish over the window until the mouse moves.
ShownCursor::~ShownCursor() {
    Show(previous ? previous : SystemCursor(IDC_ARROW));
}
