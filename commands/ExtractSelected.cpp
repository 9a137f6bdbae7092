// The Extract command: every selected row's member is read whole from the
// archive and written, under its bare name, into a new file in the current
// directory. An existing file is never touched; the user is asked whether to
// go on with the others.
#include "ui/FileListView.h"

#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"
#include "commands/SafeFileName.h"
#include "ui/ShownCursor.h"

#include <new>

namespace {

enum {
    SIZE_TEXT_SIZE = 100,
    // The longest bare name taken: a list-file line, 299 characters.
    NAME_TEXT_SIZE = ARCHIVE_PATH_SIZE,
};

const char EXISTING_FILE_PROMPT[] = "File \"%s\" already exists.\nContinue with the other files?";

// The prompt's format less its "%s", plus the longest bare name and the zero.
enum { PROMPT_TEXT_SIZE = sizeof EXISTING_FILE_PROMPT - 2 + NAME_TEXT_SIZE };

// ROW_CANCELLED ends the walk: the prompt was answered with anything but OK.
enum RowOutcome { ROW_DONE, ROW_CANCELLED };

// The "Bytes" text as a member size: decimal digits behind optional blanks
// and sign, as atol reads them, but only a number from 0 up that fits a
// 32-bit signed size is taken.
bool ReadSizeText(const char* text, DWORD* size) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    if (*text < '0' || *text > '9') {
        return false;
    }
    const DWORD largest = 0x7FFFFFFF;
    DWORD value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const DWORD digit = DWORD(*text - '0');
        if (value > (largest - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    if (negative && value != 0) {
        return false;
    }
    *size = value;
    return true;
}

// Writes the member's bytes into a new file. A file that cannot be written
// whole is removed again, so no truncated copy is left that looks complete.
RowOutcome WriteNewFile(HWND owner, const char* bareName, const char* data, DWORD size) {
    HANDLE file =
        CreateFileA(bareName, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return ROW_DONE;
        }
        // Owned by the main window, which stays disabled while the question
        // is up; what still reaches the window (a close, Exit) can delete the
        // list and its context, so the walk looks at its DeletionWatch when
        // the row is done. Only OK goes on. The question waits for the user,
        // so it shows the arrow; the walk then goes on under the wait cursor.
        char prompt[PROMPT_TEXT_SIZE];
        wsprintfA(prompt, EXISTING_FILE_PROMPT, bareName);
        const ShownCursor arrow(IDC_ARROW);
        if (MessageBoxA(owner, prompt, nullptr, MB_OKCANCEL) != IDOK) {
            return ROW_CANCELLED;
        }
        return ROW_DONE;
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, data, size, &written, nullptr);
    CloseHandle(file);
    if (!wrote || written != size) {
        DeleteFileA(bareName);
    }
    return ROW_DONE;
}

// One selected row. A row whose size text is no size, whose buffer cannot be
// had, whose member cannot be read whole or whose name is no plain file name
// is skipped without a message.
RowOutcome ExtractRow(ArchiveContext* context, HWND owner, const FileItemRecord* record,
                      const char* sizeText) {
    DWORD size = 0;
    if (record == nullptr || !ReadSizeText(sizeText, &size)) {
        return ROW_DONE;
    }

    const char* fullName = static_cast<const StormFileRecord*>(record->file)->fileName;
    const char* bareName = BareName(fullName);
    if (lstrlenA(bareName) >= NAME_TEXT_SIZE || !IsSafeBareName(bareName)) {
        return ROW_DONE;
    }

    char* data = new (std::nothrow) char[size];
    if (data == nullptr) {
        return ROW_DONE;
    }
    RowOutcome outcome = ROW_DONE;
    if (context->ReadWholeFile(record->file, data, size) == size) {
        outcome = WriteNewFile(owner, bareName, data, size);
    }
    delete[] data;
    return outcome;
}

// The row's record and its "Bytes" text, asked for apart: not every list
// control gives the item data on a query of a sub-item. False when the
// control does not answer.
bool QueryRow(HWND list, int row, const FileItemRecord** record, char (&sizeText)[SIZE_TEXT_SIZE]) {
    LVITEMA query;
    ZeroMemory(&query, sizeof query);
    query.mask = LVIF_PARAM;
    query.iItem = row;
    if (!SendMessageA(list, LVM_GETITEMA, 0, LPARAM(&query))) {
        return false;
    }
    *record = reinterpret_cast<const FileItemRecord*>(query.lParam);

    ZeroMemory(&query, sizeof query);
    query.mask = LVIF_TEXT;
    query.iItem = row;
    query.iSubItem = COLUMN_BYTES;
    query.pszText = sizeText;
    query.cchTextMax = SIZE_TEXT_SIZE;
    sizeText[0] = '\0';
    if (!SendMessageA(list, LVM_GETITEMA, 0, LPARAM(&query))) {
        return false;
    }
    // The control may answer with a pointer to its own copy of the text.
    if (query.pszText != sizeText) {
        lstrcpynA(sizeText, query.pszText, SIZE_TEXT_SIZE);
    }
    return true;
}

}  // namespace

// Without a list window there is no selection, and the prompt would have no
// owner to disable. A row that asked the user goes on only if this object
// outlived the prompt. Reading and writing many rows takes long: the wait
// cursor shows until the walk ends, however it ends.
int FileListView::ExtractSelected() {
    if (hwnd == nullptr || context == nullptr) {
        return 1;
    }
    UINT remaining = UINT(SendMessageA(hwnd, LVM_GETSELECTEDCOUNT, 0, 0));
    if (remaining == 0) {
        return 1;
    }
    const DeletionWatch watch(this);
    const ShownCursor wait(IDC_WAIT);
    const HWND owner = GetParent(hwnd);
    int row = -1;
    for (;;) {
        row = int(SendMessageA(hwnd, LVM_GETNEXTITEM, WPARAM(row), MAKELPARAM(LVNI_SELECTED, 0)));
        if (row == -1) {
            return 0;
        }

        const FileItemRecord* record = nullptr;
        char sizeText[SIZE_TEXT_SIZE];
        if (!QueryRow(hwnd, row, &record, sizeText)) {
            return 0;
        }
        if (ExtractRow(context, owner, record, sizeText) == ROW_CANCELLED || watch.Deleted()) {
            return 0;
        }
        if (--remaining == 0) {
            return 1;
        }
    }
}
