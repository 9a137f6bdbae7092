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

namespace {

const DWORD WAIT_MS = 60000;
const DWORD POLL_MS = 50;
const WPARAM COMMAND_EXIT = 40003;

struct WindowQuery {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchMainWindow(HWND window, LPARAM queryAddress) {
    WindowQuery* query = reinterpret_cast<WindowQuery*>(queryAddress);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = "";
    char title[64] = "";
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    if (owner == query->processId && IsWindowVisible(window) && lstrcmpA(className, "Lindrel") == 0 &&
        lstrcmpA(title, "Lindrel") == 0) {
        query->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForMainWindow(const PROCESS_INFORMATION& process) {
    for (DWORD waited = 0; waited < WAIT_MS; waited += POLL_MS) {
        WindowQuery query = {process.dwProcessId, NULL};
        EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&query));
        if (query.found) {
            return query.found;
        }
        if (WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_OBJECT_0) {
            return NULL;
        }
    }
    return NULL;
}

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

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    if (!CreateProcessA(program.c_str(), NULL, NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup, &process)) {
        std::printf("could not start %s (error %lu)\n", program.c_str(), GetLastError());
        return 1;
    }

    bool good = true;
    HWND mainWindow = WaitForMainWindow(process);
    if (!mainWindow) {
        std::printf("no visible window titled Lindrel\n");
        good = false;
    } else {
        HWND list = FindWindowExA(mainWindow, NULL, "SysListView32", NULL);
        // Needs no pointer, so it works across processes. The rows are in
        // place before the window is first shown.
        const LRESULT rows = list ? SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) : -1;
        const std::string controls = ControlsPathOf(process.dwProcessId);
        std::printf("rows %ld, common controls from %s\n", static_cast<long>(rows), controls.c_str());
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
        PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(COMMAND_EXIT, 0), 0);
    }

    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, WAIT_MS) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
        std::printf("Lindrel.exe ended with code %lu\n", code);
    } else {
        std::printf("Lindrel.exe did not end after Exit\n");
        TerminateProcess(process.hProcess, 1);
    }
    if (code != 0) {
        good = false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return good ? 0 : 1;
}
