// The order of one header click. The control hands its sort comparison two
// rows' records; each record's sort key is made from the text its row shows
// in the clicked column (rebuilt from the member's name as Populate built
// it; for "Bytes", the size), once, and kept at the record's insertIndex,
// which no two rows of one fill share. Text keys are the locale's own, so
// they compare byte for byte as lstrcmpiA compares the texts. A record whose
// place is taken by another has its key made afresh at each comparison; the
// order is the same, only slower.
#ifndef UI_SORTKEYS_H
#define UI_SORTKEYS_H

#include "ui/FileListView.h"

#include <memory>

class BytePool;
class SortKeyMaker;

// Texts take part in a comparison with their first 255 characters.
enum { SORT_TEXT_SIZE = 256 };

// The longest sort key LCMapStringA gives for a text of 255 characters
// stays well inside this.
enum { SORT_KEY_SIZE = 4096 };

class SortKeys {
public:
    // `archiveContext` answers the sizes of the "Bytes" column.
    SortKeys(HWND listWindow, ArchiveContext* archiveContext, int sortColumn);
    ~SortKeys();
    SortKeys(const SortKeys&) = delete;
    SortKeys& operator=(const SortKeys&) = delete;

    // Makes room to keep a key for every row of the list. False when the
    // memory cannot be had: the keys are then made at every comparison, or,
    // when not even the key maker can be had, the texts are compared.
    bool Prepare();
    int Column() const { return column; }
    ArchiveContext* Context() const { return context; }

    // -1, 0 or 1, as the two rows' texts in the column order them.
    int Compare(const FileItemRecord* first, const FileItemRecord* second);

private:
    // A key made for one comparison stands in its scratch buffer; a kept
    // one is found by its offset, since keeping the other row's key may
    // move the store.
    struct Key {
        const char* made;
        bool kept;
        DWORD offset;
        DWORD length;
        LONG number;  // "Bytes"
    };
    // Where a row's kept key stands.
    struct Place {
        DWORD offset;
        DWORD length;
        LONG number;
    };
    DWORD TextOf(const FileItemRecord* record, char* text) const;
    Key MakeKey(const FileItemRecord* record, char* scratch) const;
    Key KeyOf(const FileItemRecord* record, char* scratch);
    const char* BytesOf(const Key& key) const;

    HWND list;
    ArchiveContext* context;
    int column;
    DWORD count;
    std::unique_ptr<const FileItemRecord*[]> records;  // by insertIndex: whose key is kept
    std::unique_ptr<Place[]> places;                   // by insertIndex
    BytePool* keys;
    SortKeyMaker* maker;
};

// -1, 0 or 1, as lstrcmpiA orders the two texts; texts that are the same
// byte for byte are equal without asking the locale, which costs far more.
int CompareSortTexts(const char* a, const char* b);

// The sort request under way, or null: what CompareRows, which the control
// calls with nothing but two records and the column, works from. Set by
// OnNotify around its LVM_SORTITEMS and nowhere else.
extern SortKeys* activeSort;

#endif
