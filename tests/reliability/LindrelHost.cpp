// The in-process main window and its answered dialogs (see LindrelHost.h).
#include "tests/reliability/LindrelHost.h"

#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "ui/FileListView.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

typedef BOOL(WINAPI* GetOpenFileNameProc)(LPOPENFILENAMEA);

extern "C" GetOpenFileNameProc openDialogImport __asm__("__imp__GetOpenFileNameA@4");

namespace reliability {
namespace {

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// ---- The answered open dialog ----

GetOpenFileNameProc realOpenDialog = nullptr;
std::string dialogAnswer;
int dialogsAsked = 0;

BOOL WINAPI AnswerOpenDialog(LPOPENFILENAMEA dialog) {
    ++dialogsAsked;
    if (dialogAnswer.empty() || dialogAnswer.size() >= dialog->nMaxFile) return FALSE;
    lstrcpynA(dialog->lpstrFile, dialogAnswer.c_str(), dialog->nMaxFile);
    return TRUE;
}

void SetOpenDialogImport(GetOpenFileNameProc proc) {
    DWORD previous;
    VirtualProtect(&openDialogImport, sizeof openDialogImport, PAGE_READWRITE, &previous);
    openDialogImport = proc;
    VirtualProtect(&openDialogImport, sizeof openDialogImport, previous, &previous);
}

// ---- The box watch ----

std::vector<std::string> boxTexts;
std::vector<HWND> boxesAnswered;
int boxAnswer = IDCANCEL;

BOOL CALLBACK NoteStatic(HWND child, LPARAM text) {
    char className[32] = "";
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0) {
        char line[1024] = "";
        GetWindowTextA(child, line, sizeof line);
        *reinterpret_cast<std::string*>(text) += line;
    }
    return TRUE;
}

BOOL CALLBACK AnswerBox(HWND window, LPARAM) {
    char className[32] = "";
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpA(className, "#32770") == 0 && IsWindowVisible(window) &&
        std::find(boxesAnswered.begin(), boxesAnswered.end(), window) == boxesAnswered.end()) {
        boxesAnswered.push_back(window);
        std::string text;
        EnumChildWindows(window, NoteStatic, reinterpret_cast<LPARAM>(&text));
        boxTexts.push_back(text);
        PostMessageA(window, WM_COMMAND, boxAnswer, 0);
    }
    return TRUE;
}

void CALLBACK LookForBoxes(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), AnswerBox, 0);
}

}  // namespace

LindrelHost::~LindrelHost() {
    Close();
}

bool LindrelHost::Open() {
    static ATOM registered = 0;
    HINSTANCE instance = GetModuleHandleA(NULL);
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
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    PumpMessages();
}

void LindrelHost::SelectAllRows() {
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
}

int LindrelHost::RowCount() const {
    return int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

std::vector<std::string> LindrelHost::Names() const {
    std::vector<std::string> names;
    for (int row = 0; row < RowCount(); ++row) {
        char text[512] = "";
        LVITEMA item = {};
        item.iSubItem = COLUMN_NAME;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        names.push_back(text);
    }
    return names;
}

OpenDialogAnswer::OpenDialogAnswer() {
    dialogAnswer.clear();
    dialogsAsked = 0;
    realOpenDialog = openDialogImport;
    SetOpenDialogImport(AnswerOpenDialog);
}

OpenDialogAnswer::~OpenDialogAnswer() {
    SetOpenDialogImport(realOpenDialog);
}

void OpenDialogAnswer::Answer(const std::string& path) {
    dialogAnswer = path;
}

int OpenDialogAnswer::Asked() const {
    return dialogsAsked;
}

BoxWatch::BoxWatch(int button) {
    boxAnswer = button;
    boxTexts.clear();
    boxesAnswered.clear();
    timer = SetTimer(NULL, 0, 100, LookForBoxes);
}

BoxWatch::~BoxWatch() {
    KillTimer(NULL, timer);
}

const std::vector<std::string>& BoxWatch::Texts() const {
    return boxTexts;
}

}  // namespace reliability
