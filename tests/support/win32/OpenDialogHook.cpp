// The hook on the open dialog (see OpenDialogHook.h). The commands call
// GetOpenFileNameA through this program's import slot, so the hook puts its
// own function in that slot for as long as it lives.
#include "tests/support/win32/OpenDialogHook.h"

#include "tests/support/win32/ListViewReader.h"
#include "tests/support/win32/ModalWatch.h"

#include <dlgs.h>

#include <algorithm>
#include <commctrl.h>

// Diverts this program's GetOpenFileNameA calls, and reads and drives the dialog window through
// its control identifiers. The constructor saves the function in the import slot and puts
// HookedGetOpenFileName there; a call is then either answered from `answer` or recorded and passed
// on, and the destructor puts the saved function back. This state is file-wide, so two hooks must
// not overlap: the second would save the hook itself as the real function, and a call passed on
// would recurse.
typedef BOOL(WINAPI* GetOpenFileNameProc)(LPOPENFILENAMEA);

extern "C" GetOpenFileNameProc openDialogImport __asm__("__imp__GetOpenFileNameA@4");

namespace testsupport {

namespace {

GetOpenFileNameProc realGetOpenFileName = nullptr;
std::vector<OpenDialogRequest> requests;
bool answering = false;
std::string answer;
int asked = 0;

BOOL WINAPI HookedGetOpenFileName(LPOPENFILENAMEA dialog)
{
    ++asked;
    if (answering) {
        // The answer must fit with its closing zero: with nMaxFile 260, 259 characters pass, while
        // 260 end as FALSE, like Cancel.
        if (answer.empty() || answer.size() >= dialog->nMaxFile)
            return FALSE;
        lstrcpynA(dialog->lpstrFile, answer.c_str(), dialog->nMaxFile);
        return TRUE;
    }
    OpenDialogRequest request;
    ZeroMemory(&request.fields, sizeof request.fields);
    // Copies no more than the caller's own structure size; fields beyond it stay zero. Pointers
    // among the fields still lead to the caller's memory.
    CopyMemory(&request.fields, dialog, std::min<DWORD>(dialog->lStructSize, sizeof request.fields));
    if (dialog->lpstrFilter) {
        const char* p = dialog->lpstrFilter;
        // Stops at the first of two zeros in a row. For "A\0*.a\0\0" that is offset 5, and `p + 2`
        // makes the copy 7 bytes, both zeros included.
        while (p[0] != '\0' || p[1] != '\0')
            ++p;
        request.filterBlock.assign(dialog->lpstrFilter, p + 2);
    }
    // 0x7f stands for a null buffer, so that it differs from an empty one, which gives 0.
    request.fileAtCall = dialog->lpstrFile ? dialog->lpstrFile[0] : '\x7f';
    // Recorded before the real dialog runs, so a handler can read the request while the dialog is
    // up.
    requests.push_back(request);
    return realGetOpenFileName(dialog);
}

void SetImport(GetOpenFileNameProc proc)
{
    DWORD previous;
    // The slot's page may be read-only; it is opened for this one write and then gets its former
    // protection back.
    VirtualProtect(&openDialogImport, sizeof openDialogImport, PAGE_READWRITE, &previous);
    openDialogImport = proc;
    VirtualProtect(&openDialogImport, sizeof openDialogImport, previous, &previous);
}

struct Finder {
    const char* className;
    HWND found;
};

BOOL CALLBACK FindClass(HWND child, LPARAM context)
{
    Finder* finder = reinterpret_cast<Finder*>(context);
    char className[64] = "";
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, finder->className) == 0) {
        finder->found = child;
        return FALSE;
    }
    return TRUE;
}

HWND FileNameBox(HWND dialog)
{
    HWND box = GetDlgItem(dialog, cmb13);
    return box ? box : GetDlgItem(dialog, edt1);
}

}  // namespace

OpenDialogHook::OpenDialogHook()
{
    requests.clear();
    answering = false;
    answer.clear();
    asked = 0;
    realGetOpenFileName = openDialogImport;
    SetImport(HookedGetOpenFileName);
}

OpenDialogHook::~OpenDialogHook()
{
    SetImport(realGetOpenFileName);
}

void OpenDialogHook::Answer(const std::string& path)
{
    answering = true;
    answer = path;
}

const std::vector<OpenDialogRequest>& OpenDialogHook::Requests() const
{
    return requests;
}

int OpenDialogHook::Asked() const
{
    return asked;
}

std::vector<std::string> OfferedTypes(HWND dialog)
{
    std::vector<std::string> types;
    HWND box = GetDlgItem(dialog, cmb1);
    const int count = int(SendMessageA(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        types.push_back(text);
    }
    return types;
}

int SelectedType(HWND dialog)
{
    return int(SendMessageA(GetDlgItem(dialog, cmb1), CB_GETCURSEL, 0, 0));
}

void SelectType(HWND dialog, int index)
{
    HWND box = GetDlgItem(dialog, cmb1);
    // CB_SETCURSEL sends the parent no notification, so the two that follow a user's choice are
    // sent by hand.
    SendMessageA(box, CB_SETCURSEL, index, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), reinterpret_cast<LPARAM>(box));
}

void BrowseTo(HWND dialog, const std::string& folder)
{
    SetWindowTextA(FileNameBox(dialog), folder.c_str());
    // Sent, not posted, so the dialog has processed OK when this returns; ConfirmFile counts on
    // that before it types the name.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

std::vector<std::string> ShownFiles(HWND dialog)
{
    Finder finder = {"SysListView32", NULL};
    EnumChildWindows(dialog, FindClass, reinterpret_cast<LPARAM>(&finder));
    std::vector<std::string> names;
    if (finder.found)
        names = ColumnTexts(finder.found, 0);
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadOnlyBoxShown(HWND dialog)
{
    HWND box = GetDlgItem(dialog, chx1);
    return box && IsWindowVisible(box);
}

void ConfirmTyped(HWND dialog, const std::string& text)
{
    SetWindowTextA(FileNameBox(dialog), text.c_str());
    ModalWatch::Press(dialog, IDOK);
}

void ConfirmFile(HWND dialog, const std::string& path)
{
    const size_t separator = path.find_last_of('\\');
    if (separator != std::string::npos)
        BrowseTo(dialog, path.substr(0, separator));
    // For "C:\t\a.mpq" this types "a.mpq" after going to "C:\t". Without a backslash, npos + 1
    // wraps to 0 and the whole path is typed.
    ConfirmTyped(dialog, path.substr(separator + 1));
}

void CancelDialog(HWND dialog)
{
    ModalWatch::Press(dialog, IDCANCEL);
}

}  // namespace testsupport
