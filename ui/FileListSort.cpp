// The file list's notifications: a click on a column header sorts the rows by
// that column, ascending; the deletion of a row frees the row's record.
#include "ui/FileListView.h"

#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"

#include <algorithm>
#include <cstring>
#include <new>

// The list control being sorted, set before each sort request. The
// comparison rebuilds each row's text from its record, so it needs no
// way back to the control.
HWND sortTarget = NULL;

namespace {

// The context whose members the rows being sorted borrow, for the "Bytes"
// column; set only for the length of one sort request.
ArchiveContext* sortContext = NULL;

// Texts take part in a comparison with their first 255 characters.
enum { SORT_TEXT_SIZE = 256 };

// The longest sort key LCMapStringA gives for a text of 255 characters
// stays well inside this; should one not fit, the sort compares texts.
enum { SORT_KEY_SIZE = 4096 };

int Sign(int difference)
{
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// Texts that are the same byte for byte compare equal without the locale's
// comparison, which costs far more; many rows share a path or extension.
int CompareTexts(const char* a, const char* b)
{
    if (std::strcmp(a, b) == 0)
        return 0;
    return Sign(lstrcmpiA(a, b));
}

const char* FullName(const FileItemRecord* record)
{
    return static_cast<const StormFileRecord*>(record->file)->fileName;
}

// The "Name" texts: the bare name starts at nameOffset, no split needed.
int CompareNames(const FileItemRecord* first, const FileItemRecord* second)
{
    char a[SORT_TEXT_SIZE];
    char b[SORT_TEXT_SIZE];
    lstrcpynA(a, FullName(first) + first->nameOffset, SORT_TEXT_SIZE);
    lstrcpynA(b, FullName(second) + second->nameOffset, SORT_TEXT_SIZE);
    return CompareTexts(a, b);
}

// The "Path" or "Extension" texts, from the split that built them; both
// already fit in 255 characters.
int CompareSplitTexts(const FileItemRecord* first, const FileItemRecord* second, LPARAM column)
{
    NameParts a;
    NameParts b;
    SplitFullName(FullName(first), &a);
    SplitFullName(FullName(second), &b);
    if (column == COLUMN_PATH)
        return CompareTexts(a.path, b.path);
    return CompareTexts(a.extension, b.extension);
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

// A growing byte store that never throws; false when memory runs out.
class BytePool {
public:
    BytePool() : bytes(NULL), size(0), capacity(0) {}
    ~BytePool() { delete[] bytes; }

    bool Append(const void* data, DWORD count, DWORD* offset)
    {
        if (capacity - size < count) {
            DWORD grown = capacity ? capacity : 64 * 1024;
            while (grown - size < count) {
                if (grown > 0x40000000)
                    return false;
                grown *= 2;
            }
            char* larger = new (std::nothrow) char[grown];
            if (larger == NULL)
                return false;
            if (size != 0)
                std::memcpy(larger, bytes, size);
            delete[] bytes;
            bytes = larger;
            capacity = grown;
        }
        std::memcpy(bytes + size, data, count);
        *offset = size;
        size += count;
        return true;
    }
    const char* At(DWORD offset) const { return bytes + offset; }

private:
    BytePool(const BytePool&);
    BytePool& operator=(const BytePool&);
    char* bytes;
    DWORD size;
    DWORD capacity;
};

// A whole sort worked out once per column click instead of in every
// comparison: each member of the context's chain, which Populate made row i
// of, gets a number that orders it as the row's text in the clicked column
// would (for "Bytes", the size itself). The control's sort then compares
// numbers. A row whose record does not lead to the member noted for its
// insertion index is compared from its texts as before.
//
// The numbers of the text columns are ranks: each different text is given
// the sort key LCMapStringA makes with the flags lstrcmpiA compares with
// (the thread's locale, case ignored), and keys compare byte for byte as
// the texts compare; texts with equal keys share a rank. Rows share most
// paths and extensions, so each different text is keyed only once.
class SortKeys {
public:
    SortKeys() : column(-1), count(0), members(NULL), keys(NULL) {}
    ~SortKeys()
    {
        delete[] members;
        delete[] keys;
    }

    // False (and no keys) when memory or a sort key cannot be had; the
    // sort then compares texts.
    bool Build(ArchiveContext* context, int sortColumn);
    bool Find(const FileItemRecord* record, LONG* key) const
    {
        const DWORD index = DWORD(record->insertIndex);
        if (index >= count || members[index] != record->file)
            return false;
        *key = keys[index];
        return true;
    }
    int Column() const { return column; }

private:
    SortKeys(const SortKeys&);
    SortKeys& operator=(const SortKeys&);
    bool RankTexts(int sortColumn);

    int column;
    DWORD count;
    HANDLE* members;
    LONG* keys;
};

// The keys of the sort request under way, or null.
const SortKeys* activeKeys = NULL;

// The text a row shows in a text column, cut to 255 characters.
DWORD RowText(HANDLE file, int column, char (&text)[SORT_TEXT_SIZE])
{
    const char* fullName = static_cast<const StormFileRecord*>(file)->fileName;
    NameParts parts;
    SplitFullName(fullName, &parts);
    const char* shown = column == COLUMN_PATH ? parts.path
        : column == COLUMN_EXTENSION ? parts.extension : fullName + parts.nameOffset;
    lstrcpynA(text, shown, SORT_TEXT_SIZE);
    return DWORD(lstrlenA(text));
}

DWORD HashText(const char* text, DWORD length)
{
    DWORD hash = 2166136261u;
    for (DWORD i = 0; i < length; ++i)
        hash = (hash ^ BYTE(text[i])) * 16777619u;
    return hash;
}

// One different text: where it and its sort key stand in their pools.
struct DistinctText {
    DWORD textOffset;
    DWORD textLength;
    DWORD keyOffset;
    DWORD keyLength;
};

bool SortKeys::Build(ArchiveContext* context, int sortColumn)
{
    // Past a quarter of a billion rows the hash table's size would not fit.
    if (context == NULL || context->lastFileCell == NULL || context->openFileCount == 0
        || context->openFileCount > 0x10000000)
        return false;
    if (sortColumn != COLUMN_NAME && sortColumn != COLUMN_BYTES && sortColumn != COLUMN_PATH
        && sortColumn != COLUMN_EXTENSION)
        return false;
    count = context->openFileCount;
    members = new (std::nothrow) HANDLE[count];
    keys = new (std::nothrow) LONG[count];
    if (members == NULL || keys == NULL)
        return false;
    HANDLE file = *context->lastFileCell;
    for (DWORD i = 0; i < count; ++i) {
        members[i] = file;
        file = static_cast<const StormFileRecord*>(file)->nextFile;
    }
    if (sortColumn == COLUMN_BYTES) {
        for (DWORD i = 0; i < count; ++i)
            keys[i] = LONG(context->QueryFileSize(members[i]));
    } else if (!RankTexts(sortColumn)) {
        return false;
    }
    column = sortColumn;
    return true;
}

// keys[i] becomes the rank of member i's text.
bool SortKeys::RankTexts(int sortColumn)
{
    DWORD slotCount = 1;
    while (slotCount < 2 * count)
        slotCount *= 2;
    DWORD* slots = new (std::nothrow) DWORD[slotCount];  // distinct index + 1; 0 is free
    DistinctText* distinct = new (std::nothrow) DistinctText[count];
    DWORD* order = new (std::nothrow) DWORD[count];
    LONG* ranks = new (std::nothrow) LONG[count];
    BytePool texts;
    BytePool sortKeys;
    bool built = slots != NULL && distinct != NULL && order != NULL && ranks != NULL;
    if (built)
        std::memset(slots, 0, slotCount * sizeof *slots);

    // Each member's text, looked up among the texts seen so far.
    const LCID locale = GetThreadLocale();
    DWORD distinctCount = 0;
    for (DWORD i = 0; built && i < count; ++i) {
        char text[SORT_TEXT_SIZE];
        const DWORD length = RowText(members[i], sortColumn, text);
        DWORD slot = HashText(text, length) & (slotCount - 1);
        while (slots[slot] != 0) {
            const DistinctText& seen = distinct[slots[slot] - 1];
            if (seen.textLength == length && std::memcmp(texts.At(seen.textOffset), text, length) == 0)
                break;
            slot = (slot + 1) & (slotCount - 1);
        }
        if (slots[slot] == 0) {
            char key[SORT_KEY_SIZE];
            const int keyLength = LCMapStringA(locale, LCMAP_SORTKEY | NORM_IGNORECASE, text, -1, key,
                                               SORT_KEY_SIZE);
            DistinctText& added = distinct[distinctCount];
            added.textLength = length;
            added.keyLength = DWORD(keyLength);
            built = keyLength > 0 && texts.Append(text, length, &added.textOffset)
                && sortKeys.Append(key, DWORD(keyLength), &added.keyOffset);
            slots[slot] = ++distinctCount;
        }
        keys[i] = LONG(slots[slot] - 1);
    }

    if (built) {
        for (DWORD d = 0; d < distinctCount; ++d)
            order[d] = d;
        std::sort(order, order + distinctCount, [&](DWORD a, DWORD b) {
            const DistinctText& x = distinct[a];
            const DistinctText& y = distinct[b];
            const int byBytes = std::memcmp(sortKeys.At(x.keyOffset), sortKeys.At(y.keyOffset),
                                            std::min(x.keyLength, y.keyLength));
            return byBytes != 0 ? byBytes < 0 : x.keyLength < y.keyLength;
        });
        LONG rank = 0;
        for (DWORD n = 0; n < distinctCount; ++n) {
            const DistinctText& current = distinct[order[n]];
            if (n != 0) {
                const DistinctText& previous = distinct[order[n - 1]];
                if (previous.keyLength != current.keyLength
                    || std::memcmp(sortKeys.At(previous.keyOffset), sortKeys.At(current.keyOffset),
                                   current.keyLength) != 0)
                    ++rank;
            }
            ranks[order[n]] = rank;
        }
        for (DWORD i = 0; i < count; ++i)
            keys[i] = ranks[keys[i]];
    }
    delete[] slots;
    delete[] distinct;
    delete[] order;
    delete[] ranks;
    return built;
}

}  // namespace

void FileListView::OnNotify(NMHDR* header)
{
    const NMLISTVIEW* notice = reinterpret_cast<const NMLISTVIEW*>(header);
    switch (header->code) {
    case LVN_COLUMNCLICK: {
        sortTarget = hwnd;
        sortContext = context;
        SortKeys keys;
        if (keys.Build(context, notice->iSubItem))
            activeKeys = &keys;
        SendMessageA(hwnd, LVM_SORTITEMS, WPARAM(notice->iSubItem), LPARAM(CompareRows));
        activeKeys = NULL;
        sortContext = NULL;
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
// position up row by row, which costs too much on long lists.)
int CALLBACK CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const FileItemRecord* first = reinterpret_cast<const FileItemRecord*>(lParam1);
    const FileItemRecord* second = reinterpret_cast<const FileItemRecord*>(lParam2);
    LONG firstKey = 0;
    LONG secondKey = 0;
    if (activeKeys != NULL && activeKeys->Column() == lParamSort && first != NULL && second != NULL
        && activeKeys->Find(first, &firstKey) && activeKeys->Find(second, &secondKey))
        return firstKey < secondKey ? -1 : (firstKey > secondKey ? 1 : 0);
    switch (lParamSort) {
    case COLUMN_BYTES:
        return CompareSizes(first, second);
    case COLUMN_NAME:
        return CompareNames(first, second);
    case COLUMN_PATH:
    case COLUMN_EXTENSION:
        return CompareSplitTexts(first, second, lParamSort);
    default:
        return 0;
    }
}
