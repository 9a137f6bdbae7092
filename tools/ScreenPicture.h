// Saves what the screen shows in a rectangle as a 24-bit BMP file: the
// demo's screenshot and the process test's picture of the window.
#ifndef TOOLS_SCREENPICTURE_H
#define TOOLS_SCREENPICTURE_H

#include <windows.h>

#include <cstddef>

// Returns the number of distinct colours in the picture, or 0 when it could
// not be taken or written.
size_t SaveScreenPicture(const RECT& area, const char* path);

// Pictures the window's frame once its program has nothing left to do, again
// and again until the picture shows at least `colours` colours (it is
// painted) or `waitMs` have passed. Returns the last picture's colours.
size_t SaveWindowPicture(HWND window, const char* path, size_t colours, DWORD waitMs);

#endif
