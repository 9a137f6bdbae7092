// Open Archive and Open List: the user picks a file in the system's open
// dialog, the archive context is reopened with it and the list refilled.
#include "ui/FileListView.h"

#include "archive/ArchiveContext.h"
#include "ui/ShownCursor.h"

#include <commdlg.h>

namespace {

// Pairs of display text and patterns; the literal's own zero closes the block.
const char archiveFilter[] =
    "All Archives (.mpq;.scm;.snp;.exe)\0*.mpq;*.scm;*.snp;*.exe\0"
    "All Files (*.*)\0*.*\0";
const char listFilter[] =
    "Data Txt (.txt)\0*.txt\0"
    "All Files (*.*)\0*.*\0";

// Runs the open dialog. True when the user confirmed an existing file, whose
// full path then stands in `path`. The dialog is owned by the main window and
// so disables it until it returns: no command can release the list meanwhile.
bool ChooseExistingFile(HWND owner, const char* filter, char (&path)[ARCHIVE_PATH_SIZE])
{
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
    return GetOpenFileNameA(&dialog) != 0;
}

}  // namespace

// The context is reopened before the rows go: their records are then freed
// without anyone reading the member handles that the reopening closed. The
// reopening and the refill run under the wait cursor, the dialog does not.
void FileListView::ChooseArchive()
{
    char path[ARCHIVE_PATH_SIZE];
    if (context == NULL || !ChooseExistingFile(GetParent(hwnd), archiveFilter, path))
        return;
    const ShownCursor wait(IDC_WAIT);
    context->OpenWithList(path);
    DeleteAllRows();
    Populate();
}

void FileListView::ChooseList()
{
    char path[ARCHIVE_PATH_SIZE];
    if (context == NULL || !ChooseExistingFile(GetParent(hwnd), listFilter, path))
        return;
    const ShownCursor wait(IDC_WAIT);
    lstrcpynA(context->listPath, path, ARCHIVE_PATH_SIZE);
    context->OpenWithList(NULL);
    DeleteAllRows();
    Populate();
}
