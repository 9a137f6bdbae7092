// Open Archive and Open List: the user picks a file in the system's open
// dialog, the archive context is reopened with it and the list refilled.
#include "ui/FileListView.h"

#include "archive/ArchiveContext.h"
#include "ui/ShownCursor.h"

#include <commdlg.h>

namespace {

// Pairs of display text and patterns; the literal's own zero closes the block.
const char ARCHIVE_FILTER[] =
    "All Archives (.mpq;.scm;.snp;.exe)\0*.mpq;*.scm;*.snp;*.exe\0"
    "All Files (*.*)\0*.*\0";
const char LIST_FILTER[] =
    "Data Txt (.txt)\0*.txt\0"
    "All Files (*.*)\0*.*\0";

// The dialog leaves the current directory wherever it was showing a folder
// last; after a typed full path that is not the chosen file's folder. Extract
// writes into the current directory, so after an OK it is made the folder of
// the chosen file, the path up to the name that the dialog marks.
void EnterFolderOf(const char* path, WORD nameOffset) {
    if (nameOffset == 0 || nameOffset >= ARCHIVE_PATH_SIZE) {
        return;
    }
    char folder[ARCHIVE_PATH_SIZE];
    lstrcpynA(folder, path, nameOffset + 1);
    SetCurrentDirectoryA(folder);
}

// Runs the open dialog. True when the user confirmed an existing file, whose
// full path then stands in `path`, and whose folder is then current. The
// dialog is owned by the main window and disables it, but what still reaches
// the window while the dialog is up (a close, Exit) can delete the list and
// its context: the caller holds a DeletionWatch over the call. The dialog
// moves the current directory as the user browses; on a 0 (Cancel, closed or
// failed) it is put back, so the next Extract writes where it would have
// before.
bool ChooseExistingFile(HWND owner, const char* filter, char (&path)[ARCHIVE_PATH_SIZE]) {
    char before[MAX_PATH];
    const DWORD beforeLength = GetCurrentDirectoryA(MAX_PATH, before);
    path[0] = '\0';
    OPENFILENAMEA dialog;
    ZeroMemory(&dialog, sizeof dialog);
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = ARCHIVE_PATH_SIZE;
    dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    if (GetOpenFileNameA(&dialog)) {
        EnterFolderOf(path, dialog.nFileOffset);
        return true;
    }
    if (beforeLength > 0 && beforeLength < MAX_PATH) {
        SetCurrentDirectoryA(before);
    }
    return false;
}

}  // namespace

// The context is reopened before the rows go: their records are then freed
// without anyone reading the member handles that the reopening closed.
// Without a list window the dialog would have no owner to disable, so the
// commands do nothing then. When the dialog returns, the command goes on only
// if this object still exists. The reopening and the refill run under the
// wait cursor, the dialog does not.
void FileListView::ChooseAndReopen(const char* filter, bool chosenIsList) {
    if (hwnd == nullptr || context == nullptr) {
        return;
    }
    char path[ARCHIVE_PATH_SIZE];
    const DeletionWatch watch(this);
    if (!ChooseExistingFile(GetParent(hwnd), filter, path) || watch.Deleted()) {
        return;
    }
    const ShownCursor wait(IDC_WAIT);
    if (chosenIsList) {
        lstrcpynA(context->listPath, path, ARCHIVE_PATH_SIZE);
        context->OpenWithList(nullptr);
    } else {
        context->OpenWithList(path);
    }
    DeleteAllRows();
    Populate();
}

void FileListView::ChooseArchive() {
    ChooseAndReopen(ARCHIVE_FILTER, false);
}

void FileListView::ChooseList() {
    ChooseAndReopen(LIST_FILTER, true);
}
