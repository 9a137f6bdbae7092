// lindrel_remote <Lindrel.exe> <picture.bmp>: runs the demo where nobody
// looks. Starts Lindrel in the current directory, waits until its window is
// up and painted, saves a picture of it, ends it through its own Exit
// command and returns its exit code.
#include <windows.h>

#include <cstdio>

#include "app/resource.h"
#include "tools/LindrelProcess.h"
#include "tools/ScreenPicture.h"

namespace {

const DWORD WAIT_MS = 60000;
const size_t PAINTED_COLOURS = 8;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lindrel_remote <Lindrel.exe> <picture.bmp>\n");
        return 2;
    }
    LindrelProcess lindrel;
    if (!lindrel.Start(argv[1], NULL)) {
        std::fprintf(stderr, "lindrel_remote: cannot start %s\n", argv[1]);
        return 1;
    }
    HWND window = lindrel.WaitForWindow("Lindrel", NULL, WAIT_MS);
    if (!window) {
        std::fprintf(stderr, "lindrel_remote: no Lindrel window appeared\n");
        return 1;
    }
    RECT frame;
    GetWindowRect(window, &frame);
    std::printf("Lindrel is up: %ldx%ld, %d rows\n", frame.right - frame.left, frame.bottom - frame.top,
                ListRows(window));
    if (SaveWindowPicture(window, argv[2], PAINTED_COLOURS, WAIT_MS) == 0) {
        std::fprintf(stderr, "lindrel_remote: no picture taken\n");
    }

    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    const DWORD code = lindrel.WaitForExit(WAIT_MS);
    std::printf("Lindrel ended through its Exit command with code %lu\n", code);
    std::fflush(stdout);
    return static_cast<int>(code);
}
