// The file list under Wine on a virtual display. Populate against inserting
// the same rows with texts computed beforehand into the same control; the
// refill after a reopening against the same delete-all and inserts with
// redrawing off; a header click on each column against LVM_SORTITEMS with
// precomputed integer keys that give the same order. Run in the inputs
// folder.
#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"
#include "bench/BenchTiming.h"
#include "bench/win32/ListHarness.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct RowSize {
    const char* label;
    DWORD rows;
};
const RowSize kSizes[] = {{"1k", 1000}, {"10k", 10000}, {"100k", 100000}};

const char* const kColumnNames[] = {"Name", "Bytes", "Path", "Extension"};

// One row's texts, as Populate would show them.
struct RowTexts {
    const char* name;
    char size[16];
    NameParts parts;
};

std::vector<RowTexts> ComputeTexts(ArchiveContext& context) {
    std::vector<RowTexts> rows(context.openFileCount);
    HANDLE file = *context.lastFileCell;
    for (RowTexts& row : rows) {
        const StormFileRecord* member = static_cast<const StormFileRecord*>(file);
        SplitFullName(member->fileName, &row.parts);
        row.name = member->fileName + row.parts.nameOffset;
        wsprintfA(row.size, "%ld", long(context.QueryFileSize(file)));
        file = member->nextFile;
    }
    return rows;
}

void SetText(HWND list, int row, int subItem, const char* text) {
    LVITEMA item = {};
    item.iSubItem = subItem;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, row, LPARAM(&item));
}

// A careful plain fill: redrawing off for the whole of it, one repaint.
void InsertPrecomputed(HWND list, std::vector<RowTexts>& rows) {
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = int(i);
        item.pszText = const_cast<char*>(rows[i].name);
        SendMessageA(list, LVM_INSERTITEMA, 0, LPARAM(&item));
        SetText(list, int(i), COLUMN_BYTES, rows[i].size);
        SetText(list, int(i), COLUMN_PATH, rows[i].parts.path);
        SetText(list, int(i), COLUMN_EXTENSION, rows[i].parts.extension);
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, NULL, TRUE);
}

void BenchPopulate(bench::ListHarness& harness, const RowSize& size) {
    std::vector<RowTexts> texts = ComputeTexts(harness.Context());
    bench::Timed ours;
    ours.run = [&] { harness.View().Populate(); };
    ours.finish = [&] {
        if (SendMessageA(harness.List(), LVM_GETITEMCOUNT, 0, 0) != LRESULT(size.rows)) bench::Fail("Populate lost rows");
        harness.Clear();
    };
    bench::Timed floor;
    floor.run = [&] { InsertPrecomputed(harness.List(), texts); };
    floor.finish = [&] { harness.Clear(); };
    bench::PrintRow("populate", size.label, bench::Compare(ours, floor), 1.3);
}

// The refill of Open Archive and Open List once the context is reopened:
// every row deleted, then Populate, on the shown list. Both sides start from
// the rows Populate made and a reopened context (so the rows' handles are
// closed, as in the command); the floor deletes them with redrawing off
// around the deletion and inserts the new rows' precomputed texts.
void BenchRefill(bench::ListHarness& harness, const RowSize& size) {
    std::vector<RowTexts> texts;
    auto fillAndReopen = [&] {
        harness.Clear();
        harness.View().Populate();
        harness.Pump();
        harness.Context().OpenWithList(NULL);
        texts = ComputeTexts(harness.Context());
    };
    bench::Timed ours;
    ours.prepare = fillAndReopen;
    ours.run = [&] {
        harness.View().DeleteAllRows();
        harness.View().Populate();
    };
    ours.finish = [&] {
        if (SendMessageA(harness.List(), LVM_GETITEMCOUNT, 0, 0) != LRESULT(size.rows)) bench::Fail("the refill lost rows");
        harness.Pump();
    };
    bench::Timed floor;
    floor.prepare = fillAndReopen;
    floor.run = [&] {
        SendMessageA(harness.List(), WM_SETREDRAW, FALSE, 0);
        SendMessageA(harness.List(), LVM_DELETEALLITEMS, 0, 0);
        InsertPrecomputed(harness.List(), texts);
    };
    floor.finish = [&] { harness.Pump(); };
    bench::PrintRow("refill", size.label, bench::Compare(ours, floor), 1.3);
    harness.Clear();
}

// The floor's keys: each row's place in the order our sort gives, looked up
// through the row's insertion index.
std::vector<int> floorKeys;

int CALLBACK CompareKeys(LPARAM first, LPARAM second, LPARAM) {
    const int a = floorKeys[reinterpret_cast<const FileItemRecord*>(first)->insertIndex];
    const int b = floorKeys[reinterpret_cast<const FileItemRecord*>(second)->insertIndex];
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CALLBACK CompareInsertion(LPARAM first, LPARAM second, LPARAM) {
    return reinterpret_cast<const FileItemRecord*>(first)->insertIndex -
           reinterpret_cast<const FileItemRecord*>(second)->insertIndex;
}

void ClickColumn(bench::ListHarness& harness, int column) {
    NMLISTVIEW notice = {};
    notice.hdr.hwndFrom = harness.List();
    notice.hdr.idFrom = 1001;
    notice.hdr.code = LVN_COLUMNCLICK;
    notice.iItem = -1;
    notice.iSubItem = column;
    harness.View().OnNotify(&notice.hdr);
}

void BenchSort(bench::ListHarness& harness, const RowSize& size, int column) {
    // Every sort starts from the order of insertion.
    auto restore = [&] {
        SendMessageA(harness.List(), LVM_SORTITEMS, 0, LPARAM(CompareInsertion));
        harness.Pump();
    };
    restore();
    ClickColumn(harness, column);
    const std::vector<FileItemRecord*> sorted = harness.Records();
    floorKeys.assign(sorted.size(), 0);
    for (size_t i = 0; i < sorted.size(); ++i) floorKeys[sorted[i]->insertIndex] = int(i);

    bench::Timed ours;
    ours.prepare = restore;
    ours.run = [&] { ClickColumn(harness, column); };
    ours.finish = [&] { harness.Pump(); };
    bench::Timed floor;
    floor.prepare = restore;
    floor.run = [&] { SendMessageA(harness.List(), LVM_SORTITEMS, 0, LPARAM(CompareKeys)); };
    floor.finish = [&] {
        if (harness.Records() != sorted) bench::Fail("the floor's keys sort differently");
    };
    const std::string caseName = std::string("sort ") + kColumnNames[column];
    // At most three times the floor, and twice at the largest size.
    const double goal = size.rows >= 100000 ? 2.0 : 3.0;
    bench::PrintRow(caseName.c_str(), size.label, bench::Compare(ours, floor), goal);
}

// Which sizes each part runs: all by default, or those named behind
// --populate, --refill and --sort (1k, 10k, 100k).
struct Choice {
    std::vector<std::string> populate;
    std::vector<std::string> refill;
    std::vector<std::string> sort;
};

Choice ParseArguments(int argc, char** argv) {
    Choice choice;
    std::vector<std::string>* part = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--populate") == 0) {
            part = &choice.populate;
        } else if (std::strcmp(argv[i], "--refill") == 0) {
            part = &choice.refill;
        } else if (std::strcmp(argv[i], "--sort") == 0) {
            part = &choice.sort;
        } else if (part) {
            part->push_back(argv[i]);
        }
    }
    if (argc < 2) {
        for (const RowSize& size : kSizes) {
            choice.populate.push_back(size.label);
            choice.refill.push_back(size.label);
            choice.sort.push_back(size.label);
        }
    }
    return choice;
}

bool Named(const std::vector<std::string>& labels, const RowSize& size) {
    for (const std::string& label : labels) {
        if (label == size.label) return true;
    }
    return false;
}

// The archive of `size` members opened with its list of as many rows.
void OpenRows(bench::ListHarness& harness, const RowSize& size) {
    const std::string archive = std::string("members-") + size.label + ".mpq";
    const std::string list = std::string("rows-") + size.label + ".txt";
    if (!harness.Open(archive, list, size.rows)) bench::Fail("cannot open " + archive + " with " + list);
}

}  // namespace

int main(int argc, char** argv) {
    const Choice choice = ParseArguments(argc, argv);
    bench::ListHarness harness;
    for (const RowSize& size : kSizes) {
        if (!Named(choice.populate, size)) continue;
        OpenRows(harness, size);
        BenchPopulate(harness, size);
    }
    for (const RowSize& size : kSizes) {
        if (!Named(choice.refill, size)) continue;
        OpenRows(harness, size);
        BenchRefill(harness, size);
    }
    for (const RowSize& size : kSizes) {
        if (!Named(choice.sort, size)) continue;
        OpenRows(harness, size);
        // Filled out of sight, which is quicker where every row would be
        // drawn; the sorts run on the shown list.
        harness.Show(false);
        harness.View().Populate();
        harness.Show(true);
        for (int column = 0; column < 4; ++column) BenchSort(harness, size, column);
        harness.Clear();
    }
    return 0;
}
