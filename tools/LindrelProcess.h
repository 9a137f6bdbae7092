// Lindrel.exe in a process of its own, watched from outside: started, its
// windows found by class and title, its list read, and ended at the latest
// when the watch goes. For lindrel_remote and the tests of the real program.
#ifndef TOOLS_LINDRELPROCESS_H
#define TOOLS_LINDRELPROCESS_H

#include <windows.h>

#include <string>
#include <vector>

std::string ClassOf(HWND window);
std::string TextOf(HWND window);

// A visible top-level window of the process with this class and, unless
// `title` is null, this title; null when there is none.
HWND FindProcessWindow(DWORD processId, const char* className, const char* title);

// The row count of the main window's list, or -1 when it has none. The
// message needs no shared memory, so it works across processes.
int ListRows(HWND mainWindow);

// Types `keys` (xdotool's names: "End", "shift+Home", "alt+e") at the
// window as a person at the keyboard does: its X window is given the input
// focus, as a click on its frame or a window manager would, and the keys go
// to whatever has Windows' focus in it. Works only under Wine, with xdotool
// on the X display. It returns once xdotool is started, not when the keys
// have arrived: watch for what they do. False when xdotool cannot be run.
bool TypeKeys(HWND window, const char* keys);

class LindrelProcess {
public:
    LindrelProcess();
    // Ends the program if it still runs, then lets go of its handles.
    ~LindrelProcess();

    // Starts `program` with `folder` as its current directory (ours when
    // null); false when it cannot be started, GetLastError says why.
    bool Start(const std::string& program, const char* folder);
    // Polls for FindProcessWindow's window; null when none came within
    // `waitMs` or the program ended first.
    HWND WaitForWindow(const char* className, const char* title, DWORD waitMs) const;
    // The exit code, or STILL_ACTIVE when it did not end within `waitMs`.
    DWORD WaitForExit(DWORD waitMs) const;

    // The "Name" text of every row of the main window's list, read through
    // memory of the program's own (list-view messages carry pointers);
    // empty when the list cannot be read.
    std::vector<std::string> RowNames(HWND mainWindow) const;
    // Selects every row of that list.
    bool SelectAllRows(HWND mainWindow) const;

    DWORD Id() const { return process.dwProcessId; }
    HANDLE Handle() const { return process.hProcess; }

private:
    LindrelProcess(const LindrelProcess&);
    LindrelProcess& operator=(const LindrelProcess&);
    PROCESS_INFORMATION process;
};

#endif
