// The order of one header click, worked out once before the control sorts:
// each row is asked once for its record and the text it shows in the
// clicked column, and gets a number that orders it as that text does. For
// "Bytes" the number is the size the row shows; for a text column it is the
// text's rank among the different texts, in the order lstrcmpiA gives. The
// number is placed at the record's insertIndex, which no two rows of one
// fill share, so the comparison finds it without a search.
#ifndef UI_SORTRANKS_H
#define UI_SORTRANKS_H

#include "storm/OwnedArray.h"
#include "ui/FileListView.h"

class SortRanks {
public:
    // `context` serves the comparison of sizes when no ranks can be had.
    SortRanks(HWND list, ArchiveContext* context, int column);

    // True when every row of the list got a number (also when there are no
    // rows). False when a row has no record, its insertIndex is outside the
    // rows or taken by another row, or memory or a sort key cannot be had:
    // the sort then compares the rows' texts, for every row alike.
    bool Build();
    bool Ranked() const { return ranked; }
    int Column() const { return column; }
    ArchiveContext* Context() const { return context; }

    // -1, 0 or 1, as the two rows' numbers compare. A record that is not
    // one of the rows ranked here (the control hands none such) comes after
    // all of them.
    int Compare(const FileItemRecord* first, const FileItemRecord* second) const;

private:
    SortRanks(const SortRanks&);
    SortRanks& operator=(const SortRanks&);

    LONGLONG NumberOf(const FileItemRecord* record) const;

    HWND list;
    ArchiveContext* context;
    int column;
    bool ranked;
    DWORD count;
    storm::OwnedArray<const FileItemRecord*> records;  // by insertIndex
    storm::OwnedArray<LONG> numbers;                   // by insertIndex
};

// The sort request under way, or null: what CompareRows, which the control
// calls with nothing but two records and the column, works from. Set by
// OnNotify around its LVM_SORTITEMS and nowhere else.
extern const SortRanks* activeSort;

#endif
