// The pointer as a person sees it on the X display that Wine draws on: the
// image the X server shows, read by the host program cursor-image (built
// beside the test programs), and a place to put the pointer. What a window
// of Wine's gives to SetCursor reaches the screen only through Wine's X
// driver, so tests of a cursor that must be seen look here, not at
// GetCursor.
#ifndef TESTS_SUPPORT_WIN32_SHOWNPOINTER_H
#define TESTS_SUPPORT_WIN32_SHOWNPOINTER_H

#include <windows.h>

#include <string>

namespace testsupport {

// "WIDTHxHEIGHT HOTX,HOTY PIXELHASH" of the pointer's image now, or a line
// that starts with "error" when it cannot be read (not under Wine, no
// helper, no display).
std::string ShownPointerImage();

// The image that a window of this program whose class cursor is
// `systemCursor` (IDC_ARROW, IDC_WAIT) gets shown, with the pointer over it;
// the window is gone again when this returns, and the pointer is back where
// it was.
std::string PointerImageOf(LPCSTR systemCursor);

}  // namespace testsupport

#endif
