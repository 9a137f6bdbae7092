// Column sorting and row release, on the real list control filled from an
// archive of our writer: a header click sorts by the rows' own texts, and
// deleting rows frees each record once.
#include "CommandsFixture.h"
#include "tests/support/HeapWatch.h"

#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"
#include "ui/SortKeys.h"

#include <cstdlib>
#include <set>

namespace {

using mpqwriter::Member;

// Texts take part in the comparison with their first 255 characters.
int CompareTexts(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.substr(0, 255).c_str(), b.substr(0, 255).c_str());
}

// In the order the rows' own texts give: sizes as the numbers they show.
::testing::AssertionResult InTextOrder(const std::vector<std::string>& texts, int column)
{
    for (size_t i = 1; i < texts.size(); ++i) {
        const bool inOrder = column == COLUMN_BYTES
            ? std::atoll(texts[i - 1].c_str()) <= std::atoll(texts[i].c_str())
            : CompareTexts(texts[i - 1], texts[i]) <= 0;
        if (!inOrder)
            return ::testing::AssertionFailure()
                << "row " << i - 1 << " \"" << texts[i - 1] << "\" before row " << i << " \""
                << texts[i] << "\"";
    }
    return ::testing::AssertionSuccess();
}

size_t IndexOf(const std::vector<std::string>& texts, const std::string& text)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text)
            return i;
    }
    return texts.size();
}

size_t LeadingEmpty(const std::vector<std::string>& texts)
{
    size_t count = 0;
    while (count < texts.size() && texts[count].empty())
        ++count;
    return count;
}

size_t CountEmpty(const std::vector<std::string>& texts)
{
    size_t count = 0;
    for (const std::string& text : texts)
        count += text.empty() ? 1 : 0;
    return count;
}

Bytes Filled(size_t size, uint32_t seed)
{
    return mpqwriter::TestBytes(size, seed, false);
}

// Watches the sort requests that reach one list control: which column and
// comparison each asks for, and how often the control calls the comparison.
// It stands between the control and its own procedure, and hands every
// request on with a counting comparison in front of the real one.
class SortWatch {
public:
    explicit SortWatch(HWND list) : list(list)
    {
        watching = this;
        controlProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchProc)));
    }
    ~SortWatch()
    {
        SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(controlProc));
        watching = nullptr;
    }

    struct Request {
        WPARAM column;
        PFNLVCOMPARE comparison;
        bool sortActiveDuringIt;
    };
    std::vector<Request> requests;
    int comparisons = 0;

private:
    static LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        SortWatch* self = watching;
        if (message != LVM_SORTITEMS)
            return CallWindowProcA(self->controlProc, window, message, wParam, lParam);
        self->requests.push_back(
            Request{wParam, reinterpret_cast<PFNLVCOMPARE>(lParam), activeSort != nullptr});
        self->comparison = reinterpret_cast<PFNLVCOMPARE>(lParam);
        return CallWindowProcA(self->controlProc, window, message, wParam, LPARAM(Counting));
    }
    static int CALLBACK Counting(LPARAM first, LPARAM second, LPARAM column)
    {
        ++watching->comparisons;
        return watching->comparison(first, second, column);
    }

    static SortWatch* watching;
    HWND list;
    WNDPROC controlProc = nullptr;
    PFNLVCOMPARE comparison = nullptr;
};
SortWatch* SortWatch::watching = nullptr;

class SortTest : public CommandsFixture {
protected:
    // Listed so that the rows, which stand in the reverse order of the
    // list, are in no column's order before a click.
    void OpenMixedArchive()
    {
        WriteDefaultArchive({
            MakeMember("zz\\alpha", Filled(0, 1)),
            MakeMember("b9", Filled(9, 2)),
            MakeMember("music\\theme.tar.gz", Filled(1, 3)),
            MakeMember("Alpha", Filled(10, 4)),
            MakeMember("sound\\c.wav", Filled(5000, 5)),
            MakeMember("data\\.cfg", Filled(3, 6)),
            MakeMember("dir\\b10.dat", Filled(100, 7)),
            MakeMember(".cfg", Filled(77, 8)),
            MakeMember("maps.old\\readme", Filled(1000, 9)),
        });
        OpenFileList();
        ASSERT_EQ(Rows().size(), 9u);
    }
};

TEST_F(SortTest, EachColumnSortsByItsTexts)
{
    OpenMixedArchive();
    for (int column : {COLUMN_NAME, COLUMN_BYTES, COLUMN_PATH, COLUMN_EXTENSION}) {
        SCOPED_TRACE(column);
        CloseFileList();
        OpenFileList();
        ASSERT_FALSE(InTextOrder(Column(column), column)) << "the rows start out sorted";
        SortWatch watch(list);
        ClickHeader(column);
        EXPECT_TRUE(InTextOrder(Column(column), column));
        // One request to the clicked list, for its column, with CompareRows
        // working from the click's sort keys.
        ASSERT_EQ(watch.requests.size(), 1u);
        EXPECT_EQ(watch.requests[0].column, WPARAM(column));
        EXPECT_EQ(watch.requests[0].comparison, PFNLVCOMPARE(CompareRows));
        EXPECT_TRUE(watch.requests[0].sortActiveDuringIt);
        EXPECT_GT(watch.comparisons, 0);
        EXPECT_EQ(activeSort, nullptr) << "nothing of a sort stays behind";
    }
}

TEST_F(SortTest, BytesCompareAsNumbersAndTextsAsText)
{
    OpenMixedArchive();
    ClickHeader(COLUMN_BYTES);
    EXPECT_EQ(Column(COLUMN_BYTES),
              (std::vector<std::string>{"0", "1", "3", "9", "10", "77", "100", "1000", "5000"}));

    ClickHeader(COLUMN_NAME);
    const std::vector<std::string> names = Column(COLUMN_NAME);
    EXPECT_LT(IndexOf(names, "b10.dat"), IndexOf(names, "b9"));
    // Alpha and alpha are equal: they stand side by side, in either order.
    const size_t upper = IndexOf(names, "Alpha");
    const size_t lower = IndexOf(names, "alpha");
    ASSERT_LT(upper, names.size());
    ASSERT_LT(lower, names.size());
    EXPECT_EQ(upper > lower ? upper - lower : lower - upper, 1u);
}

// The sizes shown run from -2147483648 to 2147483647 (a size from 2^31 up
// shows as negative): their differences do not fit in 32 bits.
TEST_F(SortTest, BytesSortWithoutOverflowAtTheLargestSizes)
{
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g"};
    std::vector<Member> members;
    for (size_t i = 0; i < names.size(); ++i)
        members.push_back(MakeMember(names[i], Filled(4, uint32_t(i))));
    WriteArchiveClaimingSizes("dezazov.mpq", members,
                              {0x7FFFFFFF, 0x80000000, 1, 0xFFFFFFFF, 0x7FFFFFFE, 0, 0x80000001});
    WriteList("ve_rure.txt", names);
    OpenFileList();
    ASSERT_EQ(Column(COLUMN_BYTES),
              (std::vector<std::string>{"-2147483647", "0", "2147483646", "-1", "1", "-2147483648",
                                        "2147483647"}));
    ClickHeader(COLUMN_BYTES);
    EXPECT_EQ(Column(COLUMN_BYTES),
              (std::vector<std::string>{"-2147483648", "-2147483647", "-1", "0", "1", "2147483646",
                                        "2147483647"}));
}

TEST_F(SortTest, RowsWithoutPathOrExtensionComeFirst)
{
    OpenMixedArchive();
    ClickHeader(COLUMN_PATH);
    const std::vector<std::string> paths = Column(COLUMN_PATH);
    EXPECT_EQ(LeadingEmpty(paths), CountEmpty(paths));
    EXPECT_EQ(CountEmpty(paths), 3u);

    ClickHeader(COLUMN_EXTENSION);
    const std::vector<std::string> extensions = Column(COLUMN_EXTENSION);
    EXPECT_EQ(LeadingEmpty(extensions), CountEmpty(extensions));
    EXPECT_EQ(CountEmpty(extensions), 5u);
}

TEST_F(SortTest, SecondClickSortsAscendingAgain)
{
    OpenMixedArchive();
    ClickHeader(COLUMN_BYTES);
    const std::vector<std::string> once = Column(COLUMN_BYTES);
    ClickHeader(COLUMN_BYTES);
    EXPECT_EQ(Column(COLUMN_BYTES), once);

    ClickHeader(COLUMN_NAME);
    ClickHeader(COLUMN_NAME);
    EXPECT_TRUE(InTextOrder(Column(COLUMN_NAME), COLUMN_NAME));
    // Then by Bytes: the order of the sizes, whatever Name left.
    ClickHeader(COLUMN_BYTES);
    EXPECT_EQ(Column(COLUMN_BYTES), once);
}

// The rows keep their records through a sort: each row's texts still
// belong to the member its record leads to.
TEST_F(SortTest, RowsKeepTheirRecords)
{
    OpenMixedArchive();
    ClickHeader(COLUMN_EXTENSION);
    for (const ShownRow& row : Rows()) {
        ASSERT_TRUE(row.record != nullptr);
        const char* fullName = static_cast<const StormFileRecord*>(row.record->file)->fileName;
        EXPECT_EQ(row.path + row.name, fullName);
        EXPECT_EQ(row.bytes, std::to_string(long(fileList->context->QueryFileSize(row.record->file))));
    }
}

// Names that agree in their first 255 characters compare as equal, as the
// texts the comparison takes do; a difference inside them still counts.
TEST_F(SortTest, LongTextsCompareByTheirFirst255Characters)
{
    const std::string common(255, 'n');
    const std::string folder = std::string(20, 'p') + "\\";
    WriteDefaultArchive({
        MakeMember(folder + common + "b", Filled(4, 1)),
        MakeMember(folder + common + "a", Filled(5, 2)),
        MakeMember(folder + std::string(100, 'n') + "a", Filled(6, 3)),
    });
    OpenFileList();
    const std::vector<ShownRow> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    const LPARAM longB = LPARAM(rows[2].record);
    const LPARAM longA = LPARAM(rows[1].record);
    const LPARAM shortA = LPARAM(rows[0].record);
    EXPECT_EQ(CompareRows(longA, longB, COLUMN_NAME), 0);
    EXPECT_EQ(CompareRows(longB, longA, COLUMN_NAME), 0);
    EXPECT_EQ(CompareRows(shortA, longA, COLUMN_NAME), -1);
    EXPECT_EQ(CompareRows(longA, shortA, COLUMN_NAME), 1);
    EXPECT_EQ(CompareRows(longA, longA, COLUMN_PATH), 0);
}

// The locale's comparison does not follow the bytes: hyphens and
// apostrophes weigh little, punctuation and digits come before letters,
// accented letters stand by their plain ones. A click orders the rows as
// lstrcmpiA orders their texts, in every text column, also when many rows
// share a text.
TEST_F(SortTest, TextsSortAsTheLocaleComparesThem)
{
    const std::vector<std::string> names = {
        "co-op", "coop", "Coop", "co'op", "co_op", "a-b", "ab", "a b", "a.b", "a0", "a9", "a10",
        "\xe9t\xe9", "ete", "Ete", "z", "_", "-x", "~x", "!x", "1", "a\xe4", "ae", "\xdf", "ss", "[x]"};
    const std::vector<std::string> folders = {"", "x-y\\", "xy\\", "X_Y\\", "x y\\", "\xe9\\"};
    std::vector<Member> members;
    for (size_t i = 0; i < names.size() * folders.size(); ++i) {
        const std::string& name = names[i % names.size()];
        const std::string& folder = folders[i / names.size()];
        members.push_back(MakeMember(folder + name + "." + names[(i * 7) % names.size()], Filled(i % 5, uint32_t(i))));
    }
    WriteDefaultArchive(members);
    OpenFileList();
    ASSERT_EQ(Rows().size(), members.size());
    for (int column : {COLUMN_NAME, COLUMN_PATH, COLUMN_EXTENSION, COLUMN_BYTES}) {
        SCOPED_TRACE(column);
        ClickHeader(column);
        EXPECT_TRUE(InTextOrder(Column(column), column));
    }
}

// Enough rows that the keys kept during one click outgrow their first
// stores several times over, while keys already handed out are compared.
TEST_F(SortTest, ManyLongNamesSortByTheirTexts)
{
    std::vector<Member> members;
    for (int i = 0; i < 6000; ++i) {
        const std::string stem = std::string(40, char('a' + (i * 7) % 26)) + std::to_string((i * 7919) % 6000);
        members.push_back(MakeMember("folder" + std::to_string(i % 50) + "\\" + stem + ".x" + std::to_string(i % 9),
                                     Filled(i % 7, uint32_t(i))));
    }
    WriteDefaultArchive(members);
    OpenFileList();
    ASSERT_EQ(Rows().size(), members.size());
    for (int column : {COLUMN_NAME, COLUMN_PATH, COLUMN_EXTENSION}) {
        SCOPED_TRACE(column);
        ClickHeader(column);
        EXPECT_TRUE(InTextOrder(Column(column), column));
    }
}

// Each click on an empty list still asks the control to sort, and the
// control calls no comparison.
TEST_F(SortTest, ClickOnAnEmptyListSortsNothing)
{
    WriteArchive("dezazov.mpq", {MakeMember("held", Filled(4, 1))});
    WriteList("ve_rure.txt", {"not held"});
    OpenFileList();
    ASSERT_EQ(Rows().size(), 0u);
    SortWatch watch(list);
    ClickHeader(COLUMN_NAME);
    ClickHeader(COLUMN_BYTES);
    EXPECT_EQ(Rows().size(), 0u);
    ASSERT_EQ(watch.requests.size(), 2u);
    EXPECT_EQ(watch.requests[0].column, WPARAM(COLUMN_NAME));
    EXPECT_EQ(watch.requests[1].column, WPARAM(COLUMN_BYTES));
    EXPECT_EQ(watch.comparisons, 0);
}

std::string TextIn(const ShownRow& row, int column)
{
    return column == COLUMN_NAME ? row.name
        : column == COLUMN_BYTES ? row.bytes : column == COLUMN_PATH ? row.path : row.extension;
}

// -1, 0 or 1 as the texts of two rows order them in the column.
int ExpectedOrder(const std::string& x, const std::string& y, int column)
{
    if (column == COLUMN_BYTES) {
        const long long a = std::atoll(x.c_str());
        const long long b = std::atoll(y.c_str());
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const int byText = CompareTexts(x, y);
    return byText < 0 ? -1 : (byText > 0 ? 1 : 0);
}

// The keys of one click, kept by insertion index. Every pair of rows
// compares as their texts do; a record that stands in another row's place
// (that row's insertion index, another member) compares by its own texts,
// whichever of the two is seen first, and leaves that row's key as it was.
TEST_F(SortTest, EveryRecordComparesByItsOwnTexts)
{
    OpenMixedArchive();
    const std::vector<ShownRow> rows = Rows();
    for (int column : {COLUMN_NAME, COLUMN_BYTES, COLUMN_PATH, COLUMN_EXTENSION}) {
        for (const bool strangerFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (strangerFirst ? ", stranger first" : ""));
            SortKeys sortKeys(list, fileList->context, column);
            ASSERT_TRUE(sortKeys.Prepare());
            for (size_t i = 0; i < rows.size(); ++i) {
                // Row i's place, row j's member.
                const size_t j = (i + 1) % rows.size();
                FileItemRecord stranger = *rows[j].record;
                stranger.insertIndex = rows[i].record->insertIndex;
                const ShownRow& other = rows[(i + 2) % rows.size()];
                const FileItemRecord* order[2] = {rows[i].record, &stranger};
                if (strangerFirst)
                    std::swap(order[0], order[1]);
                for (const FileItemRecord* record : order) {
                    const std::string& text = TextIn(record == &stranger ? rows[j] : rows[i], column);
                    EXPECT_EQ(sortKeys.Compare(record, other.record), ExpectedOrder(text, TextIn(other, column), column))
                        << text << " against " << TextIn(other, column);
                }
                EXPECT_EQ(sortKeys.Compare(&stranger, rows[j].record), 0);
            }
            for (const ShownRow& a : rows) {
                for (const ShownRow& b : rows)
                    EXPECT_EQ(sortKeys.Compare(a.record, b.record), ExpectedOrder(TextIn(a, column), TextIn(b, column), column))
                        << TextIn(a, column) << " against " << TextIn(b, column);
            }
        }
    }
}

// However the heap fails during a click (the key maker, the key store, the
// tables of kept keys, the store's bytes, or everything from the first
// request on), every pair of rows still compares as their texts do, and a
// click leaves the real list in its texts' order.
TEST_F(SortTest, AClickOnAFailingHeapStillSortsByTheTexts)
{
    OpenMixedArchive();
    for (int column : {COLUMN_NAME, COLUMN_PATH, COLUMN_EXTENSION, COLUMN_BYTES}) {
        // What a comparison of every pair asks of the heap when it fails
        // nothing.
        size_t asked = 0;
        {
            const std::vector<ShownRow> rows = Rows();
            testsupport::HeapWatch heap;
            SortKeys sortKeys(list, fileList->context, column);
            ASSERT_TRUE(sortKeys.Prepare());
            for (const ShownRow& a : rows) {
                for (const ShownRow& b : rows)
                    sortKeys.Compare(a.record, b.record);
            }
            asked = heap.Allocations();
        }
        ASSERT_GE(asked, 4u) << "the key maker, the key store and the two tables";
        std::vector<std::pair<int, int>> refusals;  // the nth request, and how many from it
        for (size_t nth = 1; nth <= asked; ++nth)
            refusals.push_back({int(nth), 1});
        refusals.push_back({1, 1000000});
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", request " << refusal.first << " and "
                                            << refusal.second - 1 << " behind it refused");
            CloseFileList();
            OpenFileList();
            const std::vector<ShownRow> rows = Rows();
            {
                testsupport::HeapWatch heap;
                heap.FailAllocation(refusal.first, refusal.second);
                SortKeys sortKeys(list, fileList->context, column);
                sortKeys.Prepare();
                for (const ShownRow& a : rows) {
                    for (const ShownRow& b : rows) {
                        EXPECT_EQ(sortKeys.Compare(a.record, b.record),
                                  ExpectedOrder(TextIn(a, column), TextIn(b, column), column))
                            << TextIn(a, column) << " against " << TextIn(b, column);
                    }
                }
                EXPECT_GE(heap.Allocations(), size_t(refusal.first)) << "nothing was refused";
            }

            ASSERT_FALSE(InTextOrder(Column(column), column)) << "the rows start out sorted";
            {
                testsupport::HeapWatch heap;
                heap.FailAllocation(refusal.first, refusal.second);
                ClickHeader(column);
                EXPECT_GE(heap.Allocations(), size_t(refusal.first)) << "nothing was refused";
            }
            EXPECT_TRUE(InTextOrder(Column(column), column));
        }
    }
}

// Rows that no fill of ours makes: one that shares another row's insertion
// index, or one without a record. A click sorts every row by its texts all
// the same; a row without a record has no texts and comes first.
TEST_F(SortTest, RowsOutsideOneFillAreSortedByTheirTexts)
{
    for (const bool withRecord : {true, false}) {
        SCOPED_TRACE(withRecord ? "a row with another's insertion index" : "a row without a record");
        CloseFileList();
        OpenMixedArchive();
        const std::vector<ShownRow> filled = Rows();
        const ShownRow* alpha = nullptr;
        for (const ShownRow& row : filled) {
            if (row.name == "Alpha")
                alpha = &row;
        }
        ASSERT_TRUE(alpha != nullptr);
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = int(filled.size());
        item.pszText = const_cast<char*>("");
        if (withRecord) {
            // Alpha's member, under the insertion index of the row filled
            // first; no text of that row sorts last.
            FileItemRecord* twin = new FileItemRecord(*alpha->record);
            twin->insertIndex = filled.front().record->insertIndex;
            ASSERT_NE(twin->insertIndex, alpha->record->insertIndex);
            item.mask |= LVIF_PARAM;
            item.pszText = const_cast<char*>("Alpha");
            item.lParam = LPARAM(twin);
        }
        ASSERT_NE(SendMessageA(list, LVM_INSERTITEMA, 0, LPARAM(&item)), -1);

        for (int column : {COLUMN_NAME, COLUMN_PATH, COLUMN_EXTENSION, COLUMN_BYTES}) {
            SCOPED_TRACE(column);
            SortWatch watch(list);
            ClickHeader(column);
            ASSERT_EQ(watch.requests.size(), 1u);
            const std::vector<ShownRow> rows = Rows();
            ASSERT_EQ(rows.size(), filled.size() + 1);
            std::vector<std::string> texts;
            for (const ShownRow& row : rows) {
                if (column == COLUMN_BYTES) {
                    // The odd row shows no size; its record's member has one.
                    if (row.record)
                        texts.push_back(std::to_string(long(fileList->context->QueryFileSize(row.record->file))));
                } else {
                    texts.push_back(column == COLUMN_NAME ? row.name : column == COLUMN_PATH ? row.path : row.extension);
                }
            }
            EXPECT_TRUE(InTextOrder(texts, column));
            if (!withRecord && column != COLUMN_BYTES) {
                EXPECT_TRUE(rows[0].record == nullptr);
            }
        }
    }
}

// Deleting all rows frees every record once and leaves the members, which
// the context owns, open and readable.
TEST_F(SortTest, DeletingAllRowsFreesEveryRecordOnce)
{
    OpenMixedArchive();
    ClickHeader(COLUMN_NAME);
    // A row without a record, as no row of ours is: its deletion is ignored.
    LVITEMA bare = {};
    bare.mask = LVIF_TEXT;
    bare.iItem = 0;
    bare.pszText = const_cast<char*>("no record");
    ASSERT_NE(SendMessageA(list, LVM_INSERTITEMA, 0, LPARAM(&bare)), -1);

    std::vector<ShownRow> before = Rows();
    ASSERT_EQ(before.size(), 10u);
    std::set<FileItemRecord*> records;
    for (const ShownRow& row : before) {
        if (row.record)
            records.insert(row.record);
    }
    ASSERT_EQ(records.size(), 9u);
    std::vector<HANDLE> files;
    std::vector<std::string> sizes;
    for (const ShownRow& row : before) {
        if (row.record) {
            files.push_back(row.record->file);
            sizes.push_back(row.bytes);
        }
    }

    testsupport::HeapWatch tracker;
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    tracker.Stop();
    ASSERT_TRUE(tracker.Complete());
    EXPECT_EQ(Rows().size(), 0u);
    for (FileItemRecord* record : records)
        EXPECT_EQ(tracker.TimesDeleted(record), 1) << record;

    ArchiveContext* context = fileList->context;
    EXPECT_EQ(context->openFileCount, 9u);
    for (size_t i = 0; i < files.size(); ++i) {
        const DWORD size = context->QueryFileSize(files[i]);
        EXPECT_EQ(std::to_string(long(size)), sizes[i]);
        Bytes data(size + 1);
        EXPECT_EQ(context->ReadWholeFile(files[i], data.data(), size), size);
    }
}

}  // namespace
