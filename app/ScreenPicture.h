// Saves what the screen shows in a rectangle as a 24-bit BMP file: the
// demo's screenshot and the end-to-end test's picture of the window.
#ifndef APP_SCREENPICTURE_H
#define APP_SCREENPICTURE_H

#include <windows.h>

#include <cstddef>

// Returns the number of distinct colours in the picture, or 0 when it could
// not be taken or written.
size_t SaveScreenPicture(const RECT& area, const char* path);

#endif
