// The in-process main window (see LindrelHost.h).
#include "tests/reliability/LindrelHost.h"

#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "tests/support/win32/ListViewReader.h"
#include "ui/FileListView.h"

#include <commctrl.h>

namespace reliability {
namespace {

// Runs the main window inside the test process, with no message loop of its own: messages are
// handled only while a call here pumps the queue. Open must succeed first, since the other calls
// send to the window and list handles it stores. Close clears them.
void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

LindrelHost::~LindrelHost() {
    Close();
}

bool LindrelHost::Open() {
    static ATOM registered = 0;
    HINSTANCE instance = GetModuleHandleA(NULL);
    // The class registration outlives each host, so later opens skip it; a failed one leaves 0 and
    // is tried again.
    if (!registered) {
        InitCommonControls();
        registered = RegisterMainWindowClass(instance);
    }
    if (!registered) return false;
    mainWindow = new MainWindow;
    if (!mainWindow->Create(instance, SW_HIDE)) return false;
    window = mainWindow->GetHwnd();
    list = FindWindowExA(window, NULL, "SysListView32", NULL);
    PumpMessages();
    return window != NULL && list != NULL;
}

// The window takes its object with it and posts the quit message, which
// is dropped here: this loop is not the program's.
void LindrelHost::Close() {
    // IsWindow covers a window that a command already destroyed; the null check lets the
    // destructor follow an explicit Close.
    if (window && IsWindow(window)) DestroyWindow(window);
    PumpMessages();
    MSG quit;
    while (PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    window = NULL;
    list = NULL;
    mainWindow = nullptr;
}

void LindrelHost::Command(WORD command) {
    // SendMessageA returns only once the handler has finished, including any modal dialog it ran.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    PumpMessages();
}

void LindrelHost::SelectAllRows() {
    LVITEMA state = {};
    // The mask limits the change to the selection bit, leaving focus alone; index -1 below means
    // every row.
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
}

int LindrelHost::RowCount() const {
    return testsupport::ItemCount(list);
}

std::vector<std::string> LindrelHost::Names() const {
    return testsupport::ColumnTexts(list, COLUMN_NAME);
}

}  // namespace reliability
