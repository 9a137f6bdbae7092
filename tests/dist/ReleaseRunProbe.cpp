// release_run_probe <folder>: starts <folder>\Lindrel.exe with that folder
// as its current directory, finds its window by title, reads the row count
// of its list and where it loaded the common controls from, ends it through
// its Exit command and prints what it saw. Exit code 0 only when the list
// had rows, the controls were the themed version 6 and the program ended
// with code 0.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "app/resource.h"
#include "tools/LindrelProcess.h"

namespace {

const DWORD WAIT_MS = 60000;

// Where the process loaded comctl32.dll from, in small letters; empty when
// it has not loaded it.
std::string ControlsPathOf(DWORD processId) {
    std::string path;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return path;
    }
    MODULEENTRY32 module;
    module.dwSize = sizeof module;
    for (BOOL more = Module32First(snapshot, &module); more; more = Module32Next(snapshot, &module)) {
        if (lstrcmpiA(module.szModule, "comctl32.dll") == 0) {
            CharLowerA(module.szExePath);
            path = module.szExePath;
            break;
        }
    }
    CloseHandle(snapshot);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: release_run_probe <folder holding Lindrel.exe>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string program = folder + "\\Lindrel.exe";

    LindrelProcess lindrel;
    if (!lindrel.Start(program, folder.c_str())) {
        std::printf("could not start %s (error %lu)\n", program.c_str(), GetLastError());
        return 1;
    }

    bool good = true;
    HWND mainWindow = lindrel.WaitForWindow("Lindrel", "Lindrel", WAIT_MS);
    if (!mainWindow) {
        std::printf("no visible window titled Lindrel\n");
        good = false;
    } else {
        // The rows are in place before the window is first shown.
        const int rows = ListRows(mainWindow);
        const std::string controls = ControlsPathOf(lindrel.Id());
        std::printf("rows %d, common controls from %s\n", rows, controls.c_str());
        if (rows < 1) {
            std::printf("the list shows no rows\n");
            good = false;
        }
        // The themed version 6 lives in a side-by-side assembly of its own.
        if (controls.find("microsoft.windows.common-controls") == std::string::npos ||
            controls.find("_6.0.") == std::string::npos) {
            std::printf("the program did not get the themed common controls (version 6)\n");
            good = false;
        }
        PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    }

    // One that did not end is ended when `lindrel` goes.
    const DWORD code = lindrel.WaitForExit(WAIT_MS);
    if (code == STILL_ACTIVE) {
        std::printf("Lindrel.exe did not end after Exit\n");
    } else {
        std::printf("Lindrel.exe ended with code %lu\n", code);
    }
    if (code != 0) {
        good = false;
    }
    return good ? 0 : 1;
}
