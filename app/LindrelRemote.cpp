// lindrel_remote <Lindrel.exe> <picture.bmp>: runs the demo where nobody
// looks. Starts Lindrel in the current directory, waits until its window is
// up and painted, saves a picture of it, ends it through its own Exit
// command and returns its exit code.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "app/ScreenPicture.h"
#include "app/resource.h"

namespace {

// Each wait gets this much time of its own: the search for the window, every idle probe, the
// rounds of pictures and the wait for the exit. A whole run can therefore last longer than one
// minute.
const DWORD WAIT_MS = 60000;
const DWORD POLL_MS = 100;
// A picture with fewer distinct colours than this counts as not painted yet and is taken again.
const size_t PAINTED_COLOURS = 8;

struct WindowQuery {
    DWORD processId;
    HWND found;
};

// Called by EnumWindows for one top-level window after another; returning FALSE ends the
// enumeration at the first match. The process id is compared because another running copy has the
// same window class. A class name longer than 15 characters arrives cut short and cannot equal
// "Lindrel".
BOOL CALLBACK MatchMainWindow(HWND window, LPARAM queryAddress) {
    WindowQuery* query = reinterpret_cast<WindowQuery*>(queryAddress);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    if (owner == query->processId && IsWindowVisible(window) && lstrcmpA(className, "Lindrel") == 0) {
        query->found = window;
        return FALSE;
    }
    return TRUE;
}

// Makes up to 600 rounds (60000 / 100) and returns NULL when they run out.
HWND WaitForMainWindow(const PROCESS_INFORMATION& process) {
    for (DWORD waited = 0; waited < WAIT_MS; waited += POLL_MS) {
        WindowQuery query = {process.dwProcessId, NULL};
        EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&query));
        if (query.found) {
            return query.found;
        }
        // This wait is also the pause between two searches. It returns at once when the process
        // has ended, so a program that fails at start does not cost the full minute.
        if (WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_OBJECT_0) {
            return NULL;
        }
    }
    return NULL;
}

// Pictures the window once the program is idle and has painted it.
size_t PictureWindow(HWND window, const char* path) {
    size_t colours = 0;
    // Only the sleeps are counted, so there are at most 200 rounds (60000 / 300). When they run
    // out, the last count is returned even if it is below PAINTED_COLOURS.
    for (DWORD waited = 0; waited < WAIT_MS && colours < PAINTED_COLOURS; waited += 300) {
        DWORD_PTR ignored;
        // WM_NULL does nothing itself, but it is answered only once the window's thread is
        // handling messages again, so work in progress there is waited out.
        SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, WAIT_MS, &ignored);
        Sleep(300);
        RECT frame;
        GetWindowRect(window, &frame);
        colours = SaveScreenPicture(frame, path);
    }
    return colours;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lindrel_remote <Lindrel.exe> <picture.bmp>\n");
        return 2;
    }
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(argv[1], NULL, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        std::fprintf(stderr, "lindrel_remote: cannot start %s\n", argv[1]);
        return 1;
    }
    HWND window = WaitForMainWindow(process);
    if (!window) {
        std::fprintf(stderr, "lindrel_remote: no Lindrel window appeared\n");
        TerminateProcess(process.hProcess, 1);
        return 1;
    }
    HWND list = FindWindowExA(window, NULL, "SysListView32", NULL);
    RECT frame;
    GetWindowRect(window, &frame);
    // The row count can be read already: the main window fills its list during WM_CREATE, before
    // it is shown, and only a visible window is matched.
    std::printf("Lindrel is up: %ldx%ld, %ld rows\n", frame.right - frame.left,
                frame.bottom - frame.top, static_cast<long>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)));
    if (PictureWindow(window, argv[2]) == 0) {
        std::fprintf(stderr, "lindrel_remote: no picture taken\n");
    }

    // Posted, not sent, so this program goes straight on to its own timed wait while the command
    // is handled.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, WAIT_MS) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    }
    std::printf("Lindrel ended through its Exit command with code %lu\n", code);
    std::fflush(stdout);
    return static_cast<int>(code);
}
