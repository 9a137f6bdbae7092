// A screen rectangle to a BMP file, through a memory DC and GetDIBits, and
// a window pictured once it is painted.
#include "tools/ScreenPicture.h"

#include <set>
#include <vector>

namespace {

// The file is the two headers and then the pixel rows, with nothing between them. CREATE_ALWAYS
// empties a file already at `path`, so a repeated picture replaces the earlier one.
bool WritePicture(const char* path, const BITMAPINFOHEADER& info, const std::vector<BYTE>& pixels) {
    BITMAPFILEHEADER file;
    ZeroMemory(&file, sizeof file);
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    HANDLE out = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (out == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // The chain stops at the first failed write, and a short write counts as failed too; the
    // handle is closed either way.
    bool whole = WriteFile(out, &file, sizeof file, &written, NULL) && written == sizeof file &&
                 WriteFile(out, &info, sizeof info, &written, NULL) && written == sizeof info &&
                 WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, NULL) &&
                 written == pixels.size();
    CloseHandle(out);
    return whole;
}

}  // namespace

size_t SaveScreenPicture(const RECT& area, const char* path) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // An empty or inverted rectangle ends here, before any GDI object exists, so the sizes below
    // are positive.
    if (width <= 0 || height <= 0) {
        return 0;
    }
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before its bits are read.
    SelectObject(memory, previous);

    BITMAPINFOHEADER info;
    ZeroMemory(&info, sizeof info);
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;  // bottom-up, as a BMP file keeps it
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<BYTE> pixels(stride * height);
    int lines = GetDIBits(memory, picture, 0, height, pixels.data(),
                          reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    if (lines != height || !WritePicture(path, info, pixels)) {
        return 0;
    }

    std::set<DWORD> colours;
    for (int y = 0; y < height; ++y) {
        const BYTE* line = pixels.data() + stride * y;
        for (int x = 0; x < width; ++x) {
            // Blue comes first in memory, so the value is 0x00RRGGBB. Indexing by x leaves the
            // row's padding out of the count.
            colours.insert(line[3 * x] | (line[3 * x + 1] << 8) | (line[3 * x + 2] << 16));
        }
    }
    return colours.size();
}

size_t SaveWindowPicture(HWND window, const char* path, size_t colours, DWORD waitMs) {
    const DWORD stepMs = 200;
    size_t seen = 0;
    // With `waitMs` at 500 there are at most three rounds, at 0, 200 and 400. If `waitMs` or
    // `colours` is 0, no picture is taken and the result is 0.
    for (DWORD waited = 0; waited < waitMs && seen < colours; waited += stepMs) {
        // Answered only once the program is idle.
        DWORD_PTR ignored;
        SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, waitMs, &ignored);
        Sleep(stepMs);
        RECT frame;
        GetWindowRect(window, &frame);
        // A failed picture gives 0, which is below `colours`, so it is tried again while rounds
        // remain.
        seen = SaveScreenPicture(frame, path);
    }
    return seen;
}
