// Lindrel.exe driven from a test (see RunningLindrel.h).
#include "RunningLindrel.h"

#include "tests/support/TestSupport.h"

#include <commctrl.h>

namespace {

// Drives a child process through window messages and polls for their effects. The constructor
// starts it and finds the main window and the list, and the other methods address those handles,
// so a caller checks started and mainWindow first. Commands that may open a dialog are posted,
// while requests whose answer matters are sent. Most waits are bounded and report a timeout
// through their result.
const int FILE_LIST_ID = 1001;

BOOL CALLBACK FindFolderView(HWND child, LPARAM found)
{
    if (ClassOf(child) != "SysListView32")
        return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    // Ends the enumeration at the first list view; without one, the caller's handle stays null.
    return FALSE;
}

// An open dialog takes input once it has filled its folder view.
void WaitUntilFilled(HWND dialog)
{
    HWND view = NULL;
    for (int tries = 0; tries < 100 && view == NULL; ++tries) {
        EnumChildWindows(dialog, FindFolderView, reinterpret_cast<LPARAM>(&view));
        if (view == NULL)
            Sleep(100);
    }
    // Up to 100 pauses of 100 ms, about ten seconds; a folder with no items uses them all and the
    // wait then ends normally.
    for (int tries = 0; tries < 100 && SendMessageA(view, LVM_GETITEMCOUNT, 0, 0) == 0; ++tries)
        Sleep(100);
    Sleep(1000);
}

}  // namespace

RunningLindrel::RunningLindrel(const std::string& folder)
{
    started = lindrel.Start(testsupport::ProgramFolder() + "\\Lindrel.exe", folder.c_str());
    if (!started)
        return;
    WaitForInputIdle(lindrel.Handle(), 10000);
    mainWindow = lindrel.WaitForWindow("Lindrel", NULL, 10000);
    list = mainWindow ? GetDlgItem(mainWindow, FILE_LIST_ID) : NULL;
}

bool RunningLindrel::SelectAll()
{
    // The loop in SelectRows runs once, for row -1, because -1 + 1 is 0.
    return SelectRows(-1, 1);
}

// LVM_SETITEMSTATE with row -1 sets every row.
bool RunningLindrel::SelectRows(int first, int count)
{
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    const HANDLE process = lindrel.Handle();
    // The list reads the structure in its own address space, and the system does not carry
    // pointers across for this message.
    void* remote = VirtualAllocEx(process, NULL, sizeof state, MEM_COMMIT, PAGE_READWRITE);
    if (!remote)
        return false;
    SIZE_T written = 0;
    bool ok = WriteProcessMemory(process, remote, &state, sizeof state, &written) != FALSE;
    // Stops at the first refused row. First 2 and count 3 address rows 2, 3 and 4; rows selected
    // earlier stay selected.
    for (int row = first; ok && row < first + count; ++row)
        ok = SendMessageA(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(remote)) != 0;
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return ok;
}

bool RunningLindrel::ChooseExtract()
{
    DWORD_PTR answer = 0;
    // True means the message was processed within ten seconds, not that a menu item matched.
    return SendMessageTimeoutA(mainWindow, WM_SYSCOMMAND, SC_KEYMENU, 'e', SMTO_NORMAL, 10000, &answer) != 0;
}

std::vector<int> RunningLindrel::SelectedRows() const
{
    std::vector<int> rows;
    for (int row = -1;;) {
        // Each answer is where the next search starts. With rows 1 and 4 selected, row goes from
        // -1 to 1, to 4, and back to -1, which ends the loop.
        row = int(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(row), MAKELPARAM(LVNI_SELECTED, 0)));
        if (row == -1)
            return rows;
        rows.push_back(row);
    }
}

HWND RunningLindrel::WaitForDialog() const
{
    return lindrel.WaitForWindow("#32770", NULL, 20000);
}

HWND RunningLindrel::ChooseFromFileMenu(WORD command)
{
    // A sent command would not return while a modal dialog it opened was still up.
    PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    HWND dialog = WaitForDialog();
    if (dialog)
        WaitUntilFilled(dialog);
    return dialog;
}

bool RunningLindrel::ChooseFromFileMenu(WORD command, const std::function<void(HWND dialog)>& answer)
{
    HWND dialog = ChooseFromFileMenu(command);
    if (!dialog)
        return false;
    answer(dialog);
    return WaitUntilNoDialog();
}

bool RunningLindrel::WaitUntilNoDialog() const
{
    for (int tries = 0; tries < 200; ++tries) {
        if (FindProcessWindow(lindrel.Id(), "#32770", NULL) == NULL)
            return true;
        Sleep(100);
    }
    return false;
}

int RunningLindrel::WaitForRows(int rows) const
{
    for (int tries = 0; tries < 100 && ListRows(mainWindow) != rows; ++tries)
        Sleep(100);
    // Counted afresh, so after a timeout the caller gets the actual number and must compare it.
    return ListRows(mainWindow);
}

int RunningLindrel::CloseAndWait()
{
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    return WaitForExit();
}

int RunningLindrel::WaitForExit()
{
    const DWORD code = lindrel.WaitForExit(20000);
    return code == STILL_ACTIVE ? -1 : int(code);
}

bool WaitUntil(const std::function<bool()>& done, DWORD waitMs)
{
    for (DWORD waited = 0; waited < waitMs; waited += 50) {
        if (done())
            return true;
        Sleep(50);
    }
    // A last check after the time is up; with waitMs 0 it is the only one.
    return done();
}
