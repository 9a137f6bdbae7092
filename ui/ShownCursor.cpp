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

}  // namespace

ShownCursor::ShownCursor(LPCSTR systemCursor) : previous(Show(LoadCursorA(nullptr, systemCursor))) {}

// A thread that never set a cursor has none to go back to; with none the
// pointer would vanish over the window until the mouse moves.
ShownCursor::~ShownCursor() {
    Show(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
}
