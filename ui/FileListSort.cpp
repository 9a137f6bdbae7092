// The file list's notifications: a click on a column header sorts the rows by
// that column, ascending; the deletion of a row frees the row's record.
#include "ui/FileListView.h"

#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"

HWND sortTarget = NULL;

namespace {

// The context whose members the rows being sorted borrow, for the "Bytes"
// column; set only for the length of one sort request.
ArchiveContext* sortContext = NULL;

// Texts take part in a comparison with their first 255 characters.
enum { SORT_TEXT_SIZE = 256 };

int Sign(int difference)
{
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// The text the row shows in a text column, rebuilt from its record as the
// list built it: the bare name starts at nameOffset, path and extension come
// from the one split of the full name.
void RowText(const FileItemRecord* record, LPARAM column, char (&text)[SORT_TEXT_SIZE])
{
    const char* fullName = static_cast<const StormFileRecord*>(record->file)->fileName;
    if (column == COLUMN_NAME) {
        lstrcpynA(text, fullName + record->nameOffset, SORT_TEXT_SIZE);
        return;
    }
    NameParts parts;
    SplitFullName(fullName, &parts);
    lstrcpynA(text, column == COLUMN_PATH ? parts.path : parts.extension, SORT_TEXT_SIZE);
}

// The "Bytes" text is the size written as a signed 32-bit number, so the
// sizes compare as such. Compared, not subtracted: the difference of two
// such numbers need not fit.
int CompareSizes(const FileItemRecord* first, const FileItemRecord* second)
{
    if (sortContext == NULL)
        return 0;
    const LONG a = LONG(sortContext->QueryFileSize(first->file));
    const LONG b = LONG(sortContext->QueryFileSize(second->file));
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

void FileListView::OnNotify(NMHDR* header)
{
    const NMLISTVIEW* notice = reinterpret_cast<const NMLISTVIEW*>(header);
    switch (header->code) {
    case LVN_COLUMNCLICK:
        sortTarget = hwnd;
        sortContext = context;
        SendMessageA(hwnd, LVM_SORTITEMS, WPARAM(notice->iSubItem), LPARAM(CompareRows));
        sortContext = NULL;
        break;
    case LVN_DELETEITEM:
        // The record only borrows its member handle; the context closes it.
        
        break;
    default:
        break;
    }
}

// LVM_SORTITEMS hands the records of two rows, not their positions.
int CALLBACK CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const FileItemRecord* first = reinterpret_cast<const FileItemRecord*>(lParam1);
    const FileItemRecord* second = reinterpret_cast<const FileItemRecord*>(lParam2);
    switch (lParamSort) {
    case COLUMN_BYTES:
        return CompareSizes(first, second);
    case COLUMN_NAME:
    case COLUMN_PATH:
    case COLUMN_EXTENSION: {
        char a[SORT_TEXT_SIZE];
        char b[SORT_TEXT_SIZE];
        RowText(first, lParamSort, a);
        RowText(second, lParamSort, b);
        return Sign(lstrcmpiA(a, b));
    }
    default:
        return 0;
    }
}
