// The file list's notifications: a click on a column header sorts the rows by
// that column, ascending; the deletion of a row frees the row's record.
#include "ui/FileListView.h"

#include "archive/StormFileRecord.h"
#include "ui/SortKeys.h"

namespace {

// What follows compares two rows from the texts their records give, with
// lstrcmpiA: CompareRows' way outside a sort request. A row without a
// record shows no texts. Many rows share a path or extension, which compare
// equal byte for byte without the locale's comparison.

const char* FullName(const FileItemRecord* record) {
    return record ? static_cast<const StormFileRecord*>(record->file)->fileName : "";
}

// The "Name" texts: the bare name starts at nameOffset, no split needed.
int CompareNames(const FileItemRecord* first, const FileItemRecord* second) {
    char a[SORT_TEXT_SIZE];
    char b[SORT_TEXT_SIZE];
    lstrcpynA(a, first ? FullName(first) + first->nameOffset : "", SORT_TEXT_SIZE);
    lstrcpynA(b, second ? FullName(second) + second->nameOffset : "", SORT_TEXT_SIZE);
    return CompareSortTexts(a, b);
}

// The "Path" or "Extension" texts, from the split that built them; both
// already fit in 255 characters.
int CompareSplitTexts(const FileItemRecord* first, const FileItemRecord* second, LPARAM column) {
    NameParts a;
    NameParts b;
    SplitFullName(FullName(first), &a);
    SplitFullName(FullName(second), &b);
    if (column == COLUMN_PATH) {
        return CompareSortTexts(a.path, b.path);
    }
    return CompareSortTexts(a.extension, b.extension);
}

}  // namespace

void FileListView::OnNotify(NMHDR* header) {
    const NMLISTVIEW* notice = reinterpret_cast<const NMLISTVIEW*>(header);
    switch (header->code) {
    case LVN_COLUMNCLICK: {
        SortKeys sortKeys(hwnd, context, notice->iSubItem);
        sortKeys.Prepare();
        activeSort = &sortKeys;
        SendMessageA(hwnd, LVM_SORTITEMS, WPARAM(notice->iSubItem), LPARAM(CompareRows));
        activeSort = nullptr;
        break;
    }
    case LVN_DELETEITEM:
        // The record only borrows its member handle; the context closes it.
        delete reinterpret_cast<FileItemRecord*>(notice->lParam);
        break;
    default:
        break;
    }
}

// LVM_SORTITEMS hands the records of two rows, not their positions. (The
// request that hands positions, LVM_SORTITEMSEX, has the control look each
// position up row by row, which costs too much on long lists.) Inside a
// click the rows compare by their sort keys; outside one, by their texts.
int CALLBACK CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    const FileItemRecord* first = reinterpret_cast<const FileItemRecord*>(lParam1);
    const FileItemRecord* second = reinterpret_cast<const FileItemRecord*>(lParam2);
    if (activeSort != nullptr && activeSort->Column() == lParamSort) {
        return activeSort->Compare(first, second);
    }
    switch (lParamSort) {
    case COLUMN_NAME:
        return CompareNames(first, second);
    case COLUMN_PATH:
    case COLUMN_EXTENSION:
        return CompareSplitTexts(first, second, lParamSort);
    default:
        // "Bytes": outside a sort there is no context to ask for sizes,
        // and all compare equal.
        return 0;
    }
}
