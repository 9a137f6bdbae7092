// A cursor shown for as long as a piece of work runs: the wait cursor while
// a long job keeps the window from answering (opening, sorting, extracting),
// the arrow while a question waits for the user inside such a job. When the
// object goes, on every way out of its scope, the cursor that was there
// before comes back, or the arrow when there was none. Each change reaches
// the screen at once, under Wine too, when the pointer is over the window.
#ifndef UI_SHOWNCURSOR_H
#define UI_SHOWNCURSOR_H

#include <windows.h>

class ShownCursor {
public:
    // One of the system's cursors, IDC_WAIT or IDC_ARROW.
    explicit ShownCursor(LPCSTR systemCursor);
    ~ShownCursor();
    ShownCursor(const ShownCursor&) = delete;
    ShownCursor& operator=(const ShownCursor&) = delete;

private:
    HCURSOR previous;
};

#endif
