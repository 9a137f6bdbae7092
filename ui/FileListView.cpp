// The report-style list control: its creation over a parent's client area,
// the four columns, and one row per member the archive context holds open.
#include "ui/FileListView.h"

#include <new>
#include <shellapi.h>

#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"
#include "ui/NameCharacters.h"

namespace {

const char* const DEFAULT_ARCHIVE = "dezazov.mpq";

struct ColumnLayout {
    const char* text;
    int format;
    int width;
};

// Indexed by FileListColumn.
const ColumnLayout COLUMNS[] = {
    {"Name", LVCFMT_LEFT, 200},
    {"Bytes", LVCFMT_RIGHT, 70},
    {"Path", LVCFMT_LEFT, 200},
    {"Extension", LVCFMT_LEFT, 70},
};

// Copies `count` characters of `source` and a zero byte into `target`,
// cutting what does not fit in `size` bytes.
void CopyCut(char* target, DWORD size, const char* source, DWORD count) {
    if (count > size - 1) {
        count = size - 1;
    }
    CopyMemory(target, source, count);
    target[count] = '\0';
}

void SetSubItemText(HWND list, int row, int subItem, char* text) {
    LVITEMA item;
    ZeroMemory(&item, sizeof item);
    item.iSubItem = subItem;
    item.pszText = text;
    SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

}  // namespace

// The backslash is the only separator. Position 0 is never examined, so a
// leading backslash or dot belongs to the bare name; the leftmost dot of
// the bare name starts the extension. Only the bytes that start a character
// are looked at, so a trail byte of 0x5C splits nothing.
void SplitFullName(const char* fullName, NameParts* parts, UINT codePage) {
    parts->nameOffset = 0;
    parts->path[0] = '\0';
    parts->extension[0] = '\0';
    DWORD lastBackslash = 0;  // 0 when there is none behind position 0
    DWORD firstDot = 0;       // the leftmost dot behind that; 0 when none
    for (DWORD j = 0; fullName[j] != '\0'; j = NextCharacter(fullName, j, codePage)) {
        if (j == 0) {
            continue;
        }
        if (fullName[j] == '\\') {
            lastBackslash = j;
            firstDot = 0;
        } else if (fullName[j] == '.' && firstDot == 0) {
            firstDot = j;
        }
    }
    if (lastBackslash != 0) {
        CopyCut(parts->path, sizeof parts->path, fullName, lastBackslash + 1);
        parts->nameOffset = lastBackslash + 1;
    }
    if (firstDot != 0) {
        const char* extension = fullName + firstDot + 1;
        CopyCut(parts->extension, sizeof parts->extension, extension, lstrlenA(extension));
    }
}

FileListView::FileListView() : context(nullptr), columnsPending(0), oldWndProc(nullptr) {}

FileListView::~FileListView() {
    // Closes every member and the archive and frees storm.dll. The control
    // and its rows are left to the system.
    delete context;
}

const char* FileListView::LoadProblem() const {
    return context ? context->loadProblem : "";
}

// Nothing routes messages here: the control keeps the system's procedure.
// Should anyone subclass it, this hands everything on and unhooks itself at
// WM_DESTROY; without a procedure to hand on to it leaves the window alone.
LRESULT FileListView::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!oldWndProc) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    if (message == WM_DESTROY) {
        SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG>(oldWndProc));
    }
    return CallWindowProcA(oldWndProc, hwnd, message, wParam, lParam);
}

HWND FileListView::Create(LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                          HMENU menu, HINSTANCE instance) {
    HWND list = CreateWindowObject(WS_EX_CLIENTEDGE, "SysListView32", windowName, style, x, y, width, height,
                                   parent, menu, instance);

    SHFILEINFOA info;
    HIMAGELIST systemImages = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (systemImages && list) {
        SendMessageA(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(systemImages));
    }

    // Constructing the context loads storm.dll; without one the list stays empty.
    context = new (std::nothrow) ArchiveContext;
    if (context) {
        context->OpenWithList(DEFAULT_ARCHIVE);
    }
    columnsPending = 1;
    return list;
}

void FileListView::InsertColumns() {
    for (int index = 0; index < static_cast<int>(sizeof COLUMNS / sizeof COLUMNS[0]); ++index) {
        LVCOLUMNA column;
        ZeroMemory(&column, sizeof column);
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = COLUMNS[index].format;
        column.cx = COLUMNS[index].width;
        column.pszText = const_cast<char*>(COLUMNS[index].text);
        column.iSubItem = index;
        SendMessageA(hwnd, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
    }
}

bool FileListView::InsertRow(HANDLE file, int row) {
    StormFileRecord* member = static_cast<StormFileRecord*>(file);
    NameParts parts;
    SplitFullName(member->fileName, &parts);

    FileItemRecord* record = new (std::nothrow) FileItemRecord;
    if (!record) {
        return false;
    }
    record->file = file;
    record->insertIndex = row;
    record->nameOffset = parts.nameOffset;

    // The control copies every text it is given, so the bare name is passed
    // where it stands inside fileName.
    LVITEMA item;
    ZeroMemory(&item, sizeof item);
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = member->fileName + parts.nameOffset;
    item.lParam = reinterpret_cast<LPARAM>(record);
    if (SendMessageA(hwnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)) == -1) {
        delete record;
        return false;
    }

    char sizeText[16];
    wsprintfA(sizeText, "%ld", static_cast<long>(context->QueryFileSize(file)));
    SetSubItemText(hwnd, row, COLUMN_BYTES, sizeText);
    SetSubItemText(hwnd, row, COLUMN_PATH, parts.path);
    SetSubItemText(hwnd, row, COLUMN_EXTENSION, parts.extension);
    return true;
}

// Walks the context's chain from the newest member, so the rows stand in
// the reverse order of the list file's lines.
void FileListView::Populate() {
    if (!hwnd) {
        return;
    }
    if (columnsPending) {
        InsertColumns();
        columnsPending = 0;
    }
    if (!context || !context->lastFileCell) {
        return;
    }
    // The head cell is read before the count: after a failed open it holds
    // nothing of meaning, and the count of 0 says so.
    HANDLE file = *context->lastFileCell;
    if (context->openFileCount == 0) {
        return;
    }
    // The rows go in with redrawing off, and the control is repainted once
    // at the end: with it on, the control updates its scroll bar (and
    // scrolls) after every row, which costs many times the row itself.
    SendMessageA(hwnd, WM_SETREDRAW, FALSE, 0);
    int row = 0;
    for (DWORD i = 0; i < context->openFileCount; ++i) {
        if (InsertRow(file, row)) {
            ++row;
        }
        file = static_cast<StormFileRecord*>(file)->nextFile;
    }
    SendMessageA(hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Redrawing is off for the deletion as for the fill, and the control is
// repainted once after, also when no fill follows.
void FileListView::DeleteAllRows() {
    if (!hwnd) {
        return;
    }
    SendMessageA(hwnd, WM_SETREDRAW, FALSE, 0);
    SendMessageA(hwnd, LVM_DELETEALLITEMS, 0, 0);
    SendMessageA(hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
}
