// What the test sees of the system's open dialog: the OPENFILENAMEA that a
// command hands to GetOpenFileNameA (caught at the test program's import of
// that function), an answer given in the dialog's place, and helpers that
// read and drive the dialog window itself.
#ifndef TESTS_SUPPORT_WIN32_OPENDIALOGHOOK_H
#define TESTS_SUPPORT_WIN32_OPENDIALOGHOOK_H

#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

namespace testsupport {

// The request as the command made it, copied at the call.
struct OpenDialogRequest {
    OPENFILENAMEA fields;
    std::string filterBlock;  // through its closing double zero
    char fileAtCall;          // the first byte of lpstrFile when called
};

// Catches every GetOpenFileNameA call of this program while it lives. At
// first each request is noted and the real dialog runs. Once told an answer,
// every call is answered at once with that path, as if the user had chosen
// that file (an empty path: Cancel), and only counted, so that what a soak
// of many calls holds stays flat.
class OpenDialogHook {
public:
    OpenDialogHook();
    ~OpenDialogHook();
    void Answer(const std::string& path);
    const std::vector<OpenDialogRequest>& Requests() const;
    int Asked() const;

private:
    OpenDialogHook(const OpenDialogHook&);
    OpenDialogHook& operator=(const OpenDialogHook&);
};

// The file types the dialog offers, and the one selected.
std::vector<std::string> OfferedTypes(HWND dialog);
int SelectedType(HWND dialog);
// Selects another file type as the user would.
void SelectType(HWND dialog, int index);
// The names the dialog's file view shows, sorted.
std::vector<std::string> ShownFiles(HWND dialog);
bool ReadOnlyBoxShown(HWND dialog);
// Types a folder's path and confirms it, as a user does to go there; the
// dialog shows that folder and makes it the current directory.
void BrowseTo(HWND dialog, const std::string& folder);
// Types `text` into the file name box as it stands (a name, or a full path
// that may lie outside the folder shown) and confirms it.
void ConfirmTyped(HWND dialog, const std::string& text);
// Goes to the file's folder, types its name and confirms it; or cancels.
void ConfirmFile(HWND dialog, const std::string& path);
void CancelDialog(HWND dialog);

}  // namespace testsupport

#endif
