// The report-style list of the members found: columns Name, Bytes, Path and
// Extension, one row per open member, each row owning a FileItemRecord.
// The object owns the ArchiveContext and carries the file commands
// (extract, open another archive or list), which live in commands/.
#ifndef UI_FILELISTVIEW_H
#define UI_FILELISTVIEW_H

#include "ui/WindowBase.h"

#include <commctrl.h>

class ArchiveContext;

// The item data of one row. `file` is borrowed from the context, which
// owns and closes it; deleting a record never touches the handle.
struct FileItemRecord {
    HANDLE file;
    int insertIndex;
    DWORD nameOffset;  // characters of fileName in front of the bare name
};

enum FileListColumn {
    COLUMN_NAME = 0,
    COLUMN_BYTES = 1,
    COLUMN_PATH = 2,
    COLUMN_EXTENSION = 3,
};

enum { PATH_TEXT_SIZE = 256, EXTENSION_TEXT_SIZE = 32 };

// The pieces of a member's full name as the list shows them. `path` and
// `extension` are cut to fit their buffers. The name is read in `codePage`
// (the system's ANSI code page unless a test names another).
struct NameParts {
    DWORD nameOffset;
    char path[PATH_TEXT_SIZE];
    char extension[EXTENSION_TEXT_SIZE];
};
void SplitFullName(const char* fullName, NameParts* parts, UINT codePage = CP_ACP);

class FileListView : public WindowBase {
public:
    FileListView();
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ~FileListView() override;

    HWND Create(LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                HINSTANCE instance);
    void Populate();
    // Deletes every row before a refill; the control reports each one to
    // OnNotify, which frees its record.
    void DeleteAllRows();

    // Column clicks sort; row deletions free the row's record.
    void OnNotify(NMHDR* header);

    // The file commands.
    void ChooseArchive();
    void ChooseList();
    int ExtractSelected();

    // Why the context could not bind storm.dll (see ArchiveContext::loadProblem);
    // empty when it is bound or there is no context.
    const char* LoadProblem() const;

    ArchiveContext* context;
    int columnsPending;
    WNDPROC oldWndProc;

private:
    void InsertColumns();
    // Inserts one row for an open member at `row`; false when no row was
    // added (no record could be allocated, or the control refused it).
    bool InsertRow(HANDLE file, int row);
    // The open commands' common course: the dialog for a file of `filter`'s
    // kind, then the context reopened on it, as its archive or, with
    // `chosenIsList`, as its list, and the rows filled again.
    void ChooseAndReopen(const char* filter, bool chosenIsList);
};

// The sort comparison handed to LVM_SORTITEMS (ui/SortKeys.h says what it
// works from).
int CALLBACK CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

#endif
