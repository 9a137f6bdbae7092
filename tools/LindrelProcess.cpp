// Starting, watching and ending Lindrel.exe from another process.
#include "tools/LindrelProcess.h"

#include <commctrl.h>

#include <cstdio>

namespace {

// Drives another process from outside, through window messages, typed keys and memory allocated in
// its address space. Start fills `process`, and the methods that wait, read rows or select work on
// its handle, so they need a Start that succeeded. Windows are found by going through the
// top-level ones until one fits. Messages that carry a pointer go through a RemoteBlock, since the
// list follows the pointer in its own address space.
const DWORD POLL_MS = 50;

struct WindowQuery {
    DWORD processId;
    const char* className;
    const char* title;
    HWND found;
};

// EnumWindows calls this until it returns FALSE, so the first window that fits wins. The query is
// a local of FindProcessWindow, which lives until the enumeration is over.
BOOL CALLBACK MatchWindow(HWND window, LPARAM queryAddress) {
    WindowQuery* query = reinterpret_cast<WindowQuery*>(queryAddress);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == query->processId && IsWindowVisible(window) && ClassOf(window) == query->className &&
        (!query->title || TextOf(window) == query->title)) {
        query->found = window;
        return FALSE;
    }
    return TRUE;
}

// A block of the watched program's memory, given back when it goes.
class RemoteBlock {
public:
    // Address() is null when the allocation fails, so check it before Put or Get. The process
    // handle is borrowed and must stay open until the destructor has run.
    RemoteBlock(HANDLE process, size_t bytes)
        : process_(process), address_(VirtualAllocEx(process, NULL, bytes, MEM_COMMIT, PAGE_READWRITE)) {}
    ~RemoteBlock() {
        if (address_) {
            VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        }
    }
    char* Address() const { return static_cast<char*>(address_); }
    bool Put(size_t offset, const void* bytes, size_t count) const {
        return WriteProcessMemory(process_, Address() + offset, bytes, count, NULL) != FALSE;
    }
    bool Get(size_t offset, void* bytes, size_t count) const {
        return ReadProcessMemory(process_, Address() + offset, bytes, count, NULL) != FALSE;
    }

private:
    // Not copyable: a copy would free the same address a second time.
    RemoteBlock(const RemoteBlock&);
    RemoteBlock& operator=(const RemoteBlock&);
    HANDLE process_;
    void* address_;
};

}  // namespace

std::string ClassOf(HWND window) {
    // Starts empty, so a failed call gives an empty string; a longer class name comes back cut to
    // 63 characters.
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

HWND FindProcessWindow(DWORD processId, const char* className, const char* title) {
    WindowQuery query = {processId, className, title, NULL};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

namespace {

// The file list inside Lindrel's main window, or null.
HWND ListOf(HWND mainWindow) {
    return FindWindowExA(mainWindow, NULL, "SysListView32", NULL);
}

// Its rows, or -1 without a list.
int RowsOf(HWND list) {
    return list ? static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : -1;
}

}  // namespace

int ListRows(HWND mainWindow) {
    return RowsOf(ListOf(mainWindow));
}

// Wine keeps the X window behind a top-level window in this property. Wine
// starts a Unix program as it starts a Windows one, but gives no handle
// that can be waited on.
bool TypeKeys(HWND window, const char* keys) {
    const HANDLE xWindow = GetPropA(window, "__wine_x11_whole_window");
    if (!xWindow) {
        return false;
    }
    char command[512];
    // snprintf returns the length it needed, so a command too long for the buffer is refused
    // rather than run with its keys cut off. Key names parted by spaces reach xdotool as separate
    // arguments.
    if (std::snprintf(command, sizeof command, "/usr/bin/xdotool windowfocus --sync %lu key --delay 50 %s",
                      static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(xWindow)), keys) >=
        static_cast<int>(sizeof command)) {
        return false;
    }
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started)) {
        return false;
    }
    if (started.hThread) {
        CloseHandle(started.hThread);
    }
    if (started.hProcess) {
        CloseHandle(started.hProcess);
    }
    return true;
}

LindrelProcess::LindrelProcess() {
    // A null hProcess stands for "not started", which the destructor relies on.
    ZeroMemory(&process, sizeof process);
}

LindrelProcess::~LindrelProcess() {
    if (!process.hProcess) {
        return;
    }
    // Waited for, so that the files it held can be removed after.
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        // TerminateProcess returns before the process is gone. The wait after it is bounded, so a
        // process that will not end holds up the destructor for 10 seconds at most.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

bool LindrelProcess::Start(const std::string& program, const char* folder) {
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    // Meant for one success per object: another would overwrite the first program's handles
    // without closing them.
    return CreateProcessA(program.c_str(), NULL, NULL, NULL, FALSE, 0, NULL, folder, &startup, &process) != FALSE;
}

HWND LindrelProcess::WaitForWindow(const char* className, const char* title, DWORD waitMs) const {
    // The wait on the process is both the pause between looks and the check for an early end. Only
    // the pauses are counted: a waitMs of 120 looks at 0, 50 and 100, and a waitMs of 0 does not
    // look at all.
    for (DWORD waited = 0; waited < waitMs; waited += POLL_MS) {
        HWND window = FindProcessWindow(process.dwProcessId, className, title);
        if (window) {
            return window;
        }
        if (WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_OBJECT_0) {
            return NULL;
        }
    }
    return NULL;
}

DWORD LindrelProcess::WaitForExit(DWORD waitMs) const {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, waitMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    }
    return code;
}

std::vector<std::string> LindrelProcess::RowNames(HWND mainWindow) const {
    std::vector<std::string> names;
    const HWND list = ListOf(mainWindow);
    const int rows = RowsOf(list);
    if (rows < 0) {
        return names;
    }
    const size_t TEXT_BYTES = 512;
    // One block holds the LVITEMA at offset 0 and the text buffer right behind it. The list reads
    // the item by its own layout, so both programs need the same pointer size.
    RemoteBlock block(process.hProcess, sizeof(LVITEMA) + TEXT_BYTES);
    if (!block.Address()) {
        return names;
    }
    for (int row = 0; row < rows; ++row) {
        LVITEMA item;
        ZeroMemory(&item, sizeof item);
        item.iSubItem = 0;
        item.pszText = block.Address() + sizeof item;
        item.cchTextMax = static_cast<int>(TEXT_BYTES);
        char text[TEXT_BYTES] = "";
        // One failed row drops the names read so far, so the caller never gets a partial list.
        if (!block.Put(0, &item, sizeof item) ||
            SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(block.Address())) < 0 ||
            !block.Get(sizeof item, text, sizeof text)) {
            return std::vector<std::string>();
        }
        text[TEXT_BYTES - 1] = 0;
        names.push_back(text);
    }
    return names;
}

bool LindrelProcess::SelectAllRows(HWND mainWindow) const {
    const HWND list = ListOf(mainWindow);
    RemoteBlock block(process.hProcess, sizeof(LVITEMA));
    LVITEMA item;
    ZeroMemory(&item, sizeof item);
    // The mask limits the change to the selection bit; focus and other states stay as they are.
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    // Item -1 is every item.
    return list && block.Address() && block.Put(0, &item, sizeof item) &&
           SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(block.Address()));
}
