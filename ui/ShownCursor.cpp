// Showing a system cursor for the length of a scope.
#include "ui/ShownCursor.h"

ShownCursor::ShownCursor(LPCSTR systemCursor) : previous(SetCursor(LoadCursorA(nullptr, systemCursor))) {}

// A thread that never set a cursor has none to go back to; with none the
// pointer would vanish over the window until the mouse moves.
ShownCursor::~ShownCursor() {
    SetCursor(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
}
