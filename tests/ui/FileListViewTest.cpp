// The file list against the real list-view control, the real storm.dll and
// archives written by our writer into a scratch folder: columns, the split
// of full names into Name, Path and Extension, sizes, row order and the
// record per row, refills, the image list, and what happens without a
// window or without memory.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"
#include "tests/support/TestSupport.h"
#include "tests/support/HeapWatch.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/FileListView.h"

using uitest::ItemCount;
using uitest::ItemData;
using uitest::ItemText;

namespace {

// Drives FileListView as its owner would: an archive and a list file go into the scratch folder,
// Create opens them and makes the control, Populate fills it, and the rows are read back through
// the control's own messages. The files are found by default names in the current folder, so they
// have to be written before Create runs. Each row's item data points to a FileItemRecord, which
// leads on to the record of the open file. SplitFullName is also called directly, without a
// window.
const char* const PARENT_CLASS = "LindrelTestParent";
// LVS_SHAREIMAGELISTS keeps the control from destroying its image list when it goes; the list here
// is the system's own, which the whole process shares.
const DWORD LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | LVS_REPORT |
                         LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS;
const int LIST_ID = 1001;

struct SplitCase {
    const char* fullName;
    const char* name;
    const char* path;
    const char* extension;
    DWORD nameOffset;
};

// The extension starts after the first dot of the name, not the last, so theme.tar.gz gives
// tar.gz; a dot in a folder such as maps.old does not count. A backslash or a dot at index 0 of
// the full name splits nothing: \x.txt is all name, and .cfg has no extension, while data\.cfg,
// with its dot at index 5, has cfg.
const SplitCase SPLIT_CASES[] = {
    {"gfx\\units\\tank.pcx", "tank.pcx", "gfx\\units\\", "pcx", 10},
    {"music\\theme.tar.gz", "theme.tar.gz", "music\\", "tar.gz", 6},
    {"maps.old\\readme", "readme", "maps.old\\", "", 9},
    {"readme", "readme", "", "", 0},
    {"sound\\", "", "sound\\", "", 6},
    {"\\x.txt", "\\x.txt", "", "txt", 0},
    {".cfg", ".cfg", "", "", 0},
    {"x.wav", "x.wav", "", "wav", 0},
    {"notes.", "notes.", "", "", 0},
    {"x.y.wav", "x.y.wav", "", "y.wav", 0},
    {"q", "q", "", "", 0},
    {"data\\.cfg", ".cfg", "data\\", "cfg", 5},
};
const int SPLIT_CASE_COUNT = sizeof SPLIT_CASES / sizeof SPLIT_CASES[0];

// Each test gets its own folder, parent window and at most one list. The fixture owns the object
// in fileList, so a test that deletes it must set the pointer to null.
class FileListViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Registers the common control classes, the list-view's among them; without it the control
        // could not be created.
        InitCommonControls();
        WNDCLASSA windowClass;
        ZeroMemory(&windowClass, sizeof windowClass);
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = PARENT_CLASS;
        RegisterClassA(&windowClass);
    }

    void SetUp() override {
        // Not shown: the control works the same, and a shown window costs
        // Wine a long wait for a window manager when it goes.
        parent = CreateWindowExA(0, PARENT_CLASS, "parent", WS_OVERLAPPEDWINDOW, 0, 0,
                                 640, 480, NULL, NULL, GetModuleHandleA(NULL), NULL);
        ASSERT_NE(static_cast<HWND>(NULL), parent);
    }

    void TearDown() override {
        // Deleting the object leaves the control standing, so the control goes after it, as a
        // child of the parent window. A test that made no list has a null pointer here, which
        // delete accepts.
        delete fileList;
        DestroyWindow(parent);
        uitest::PumpMessages();
    }

    // The default archive and list in the scratch folder, which is current.
    void WriteDefaults(const std::vector<mpqwriter::Member>& members,
                       const std::vector<std::string>& lines) {
        // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this
        // helper: the calling test runs on, marked as failed.
        ASSERT_TRUE(uitest::WriteArchive(folder.File("dezazov.mpq"), members));
        ASSERT_TRUE(uitest::WriteListFile(folder.File("ve_rure.txt"), lines));
    }

    HWND CreateList() {
        fileList = new FileListView;
        // For a child window the menu argument is its control id. Create opens the archive and the
        // list's files as well, so that Populate only has to turn them into rows.
        return fileList->Create("", LIST_STYLE, 0, 0, 600, 400, parent,
                                reinterpret_cast<HMENU>(LIST_ID), GetModuleHandleA(NULL));
    }

    HWND CreateAndPopulate() {
        HWND list = CreateList();
        fileList->Populate();
        return list;
    }

    // Rows stand in the reverse order of the list's lines.
    std::vector<std::string> Names(HWND list) {
        std::vector<std::string> names;
        for (int row = 0; row < ItemCount(list); ++row) {
            names.push_back(ItemText(list, row, COLUMN_NAME));
        }
        return names;
    }

    // Outlives TearDown, so the archive that fileList held open is released before the folder
    // object is destroyed.
    testsupport::ScratchFolder folder{"ui"};
    HWND parent = NULL;
    FileListView* fileList = NULL;
};

TEST_F(FileListViewTest, HasFourColumnsWithTheirTextsFormatsAndWidths) {
    WriteDefaults({uitest::MemberOf("a.txt", 3, 1)}, {"a.txt"});
    HWND list = CreateAndPopulate();
    ASSERT_NE(static_cast<HWND>(NULL), list);

    struct Column {
        const char* text;
        int format;
        int width;
    };
    const Column expected[] = {
        {"Name", LVCFMT_LEFT, 200},
        {"Bytes", LVCFMT_RIGHT, 70},
        {"Path", LVCFMT_LEFT, 200},
        {"Extension", LVCFMT_LEFT, 70},
    };
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        char text[64] = "";
        LVCOLUMNA column;
        ZeroMemory(&column, sizeof column);
        // The mask names the fields the control is to fill in. For the text it writes into the
        // caller's buffer, so pszText and cchTextMax have to be set before the message is sent.
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, index, reinterpret_cast<LPARAM>(&column)));
        EXPECT_STREQ(expected[index].text, text);
        // fmt can carry flags besides the alignment, so only the alignment bits are compared.
        EXPECT_EQ(expected[index].format, column.fmt & LVCFMT_JUSTIFYMASK);
        EXPECT_EQ(expected[index].width, column.cx);
        EXPECT_EQ(index, column.iSubItem);
    }
    EXPECT_EQ(4, uitest::HeaderItemCount(list));
}

// Every name of the table is a member and a line of the list; the rows are
// read back from the control, and each split also stands on its own.
TEST_F(FileListViewTest, SplitsFullNamesIntoNamePathAndExtension) {
    std::vector<mpqwriter::Member> members;
    std::vector<std::string> lines;
    for (int i = 0; i < SPLIT_CASE_COUNT; ++i) {
        // Sizes of 0, 3, 6 and so on differ from member to member, so a row that showed another
        // member's size would be caught.
        members.push_back(uitest::MemberOf(SPLIT_CASES[i].fullName, 3 * i, i));
        lines.push_back(SPLIT_CASES[i].fullName);
    }
    WriteDefaults(members, lines);
    HWND list = CreateAndPopulate();
    ASSERT_EQ(SPLIT_CASE_COUNT, ItemCount(list));

    for (int i = 0; i < SPLIT_CASE_COUNT; ++i) {
        const SplitCase& c = SPLIT_CASES[i];
        SCOPED_TRACE(c.fullName);
        // The first line ends up at the bottom: of the 12 cases, case 0 stands in row 11 and case
        // 11 in row 0.
        int row = SPLIT_CASE_COUNT - 1 - i;
        EXPECT_EQ(c.name, ItemText(list, row, COLUMN_NAME));
        EXPECT_EQ(std::to_string(3 * i), ItemText(list, row, COLUMN_BYTES));
        EXPECT_EQ(c.path, ItemText(list, row, COLUMN_PATH));
        EXPECT_EQ(c.extension, ItemText(list, row, COLUMN_EXTENSION));

        const FileItemRecord* record = reinterpret_cast<FileItemRecord*>(ItemData(list, row));
        ASSERT_NE(static_cast<const FileItemRecord*>(NULL), record);
        EXPECT_EQ(c.nameOffset, record->nameOffset);
        // insertIndex is the row where the item stands once the list is full, not the number of
        // its line: the record of the first line holds 11.
        EXPECT_EQ(row, record->insertIndex);
        EXPECT_STREQ(c.fullName, static_cast<StormFileRecord*>(record->file)->fileName);

        NameParts parts;
        // Filled with a letter and not with zeros, so that a text left unwritten or without its
        // terminator does not pass for an empty one.
        std::memset(&parts, 'z', sizeof parts);
        SplitFullName(c.fullName, &parts);
        EXPECT_EQ(c.nameOffset, parts.nameOffset);
        EXPECT_STREQ(c.path, parts.path);
        EXPECT_STREQ(c.extension, parts.extension);
    }
}

// Names read in a fixed code page. In 932, 936 and 950 the pairs 0x95 0x5C,
// 0x81 0x5C and 0xA5 0x5C are one character each, whose trail byte is no
// backslash; in 1252 the same bytes split at the 0x5C, as they always did.
TEST(SplitFullNameTest, FollowsTheCodePagesCharacters) {
    struct Case {
        UINT codePage;
        const char* fullName;
        const char* path;
        const char* extension;
        DWORD nameOffset;
    };
    // Offsets count bytes, not characters. In 932 the bytes 0x95 0x5C 0x5C are one two-byte
    // character and then a real backslash at index 2, so the name starts at 3. In 1252 the pair
    // 0x95 0x5C is a character and a backslash at index 1, so the name starts at 2.
    const Case cases[] = {
        {932, "\x95\\.txt", "", "txt", 0},
        {936, "\x81\\.txt", "", "txt", 0},
        {950, "\xA5\\.txt", "", "txt", 0},
        {932, "dir\\\x95\\.txt", "dir\\", "txt", 4},
        {932, "a\x95\\", "", "", 0},
        {932, "\x95\\\\x.y", "\x95\\\\", "y", 3},
        {932, "x.\x95", "", "\x95", 0},  // a lead byte without its trail
        {1252, "\x95\\.txt", "\x95\\", "txt", 2},
        {1252, "dir\\\x95\\.txt", "dir\\\x95\\", "txt", 6},
        {1252, "a\x95\\", "a\x95\\", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.fullName);
        NameParts parts;
        std::memset(&parts, 'z', sizeof parts);
        SplitFullName(c.fullName, &parts, c.codePage);
        EXPECT_EQ(c.nameOffset, parts.nameOffset);
        EXPECT_STREQ(c.path, parts.path);
        EXPECT_STREQ(c.extension, parts.extension);
    }
}

// A list line may hold 299 characters; the path and extension texts are
// cut to their 255 and 31 characters, and nothing is written past them.
TEST_F(FileListViewTest, CutsLongPathsAndExtensionsToFit) {
    const std::string folderPart(260, 'd');
    const std::string extension(36, 'e');
    const std::string fullName = folderPart + "\\n." + extension;
    // 260 for the folder, 3 for the backslash, the n and the dot, and 36 for the extension make
    // the 299.
    ASSERT_EQ(299u, fullName.size());

    // The guard stands right behind the parts, so a write past their end changes its bytes.
    struct Guarded {
        NameParts parts;
        char guard[64];
    } guarded;
    std::memset(&guarded, 'z', sizeof guarded);
    SplitFullName(fullName.c_str(), &guarded.parts);
    // The offset is that of the uncut name: 260 letters and the backslash make 261, although the
    // path text keeps only 255.
    EXPECT_EQ(261u, guarded.parts.nameOffset);
    // The cut takes the closing backslash too: what is left is 255 times the letter d.
    EXPECT_EQ((folderPart + "\\").substr(0, 255), guarded.parts.path);
    EXPECT_EQ(extension.substr(0, 31), guarded.parts.extension);
    for (size_t i = 0; i < sizeof guarded.guard; ++i) {
        ASSERT_EQ('z', guarded.guard[i]);
    }

    WriteDefaults({uitest::MemberOf(fullName, 5, 1)}, {fullName});
    HWND list = CreateAndPopulate();
    ASSERT_EQ(1, ItemCount(list));
    // The name is not cut with the extension: all 38 characters of it are shown.
    EXPECT_EQ("n." + extension, ItemText(list, 0, COLUMN_NAME));
    EXPECT_EQ((folderPart + "\\").substr(0, 255), ItemText(list, 0, COLUMN_PATH));
    EXPECT_EQ(extension.substr(0, 31), ItemText(list, 0, COLUMN_EXTENSION));
}

TEST_F(FileListViewTest, ShowsSizesInBytes) {
    WriteDefaults({uitest::MemberOf("empty.dat", 0, 1), uitest::MemberOf("nine.dat", 9, 2),
                   uitest::MemberOf("big.dat", 5 * 1024 * 1024 + 3, 3)},
                  {"empty.dat", "nine.dat", "big.dat"});
    HWND list = CreateAndPopulate();
    ASSERT_EQ(3, ItemCount(list));
    // 5 * 1048576 + 3, written as plain digits without grouping or a unit. The last line of the
    // list is row 0.
    EXPECT_EQ("5242883", ItemText(list, 0, COLUMN_BYTES));
    EXPECT_EQ("9", ItemText(list, 1, COLUMN_BYTES));
    EXPECT_EQ("0", ItemText(list, 2, COLUMN_BYTES));
}

TEST_F(FileListViewTest, RowsStandInReverseListOrderAndSkipNamesTheArchiveLacks) {
    WriteDefaults({uitest::MemberOf("one", 1, 1), uitest::MemberOf("two", 2, 2),
                   uitest::MemberOf("three", 3, 3)},
                  {"one", "missing\\a.txt", "two", "", "three", "also missing"});
    HWND list = CreateAndPopulate();
    EXPECT_EQ((std::vector<std::string>{"three", "two", "one"}), Names(list));
    // The indexes count rows and not lines: of the six lines the first, third and fifth are found,
    // and they take rows 2, 1 and 0 without gaps for the missing names or the empty line.
    for (int row = 0; row < 3; ++row) {
        const FileItemRecord* record = reinterpret_cast<FileItemRecord*>(ItemData(list, row));
        ASSERT_NE(static_cast<const FileItemRecord*>(NULL), record);
        EXPECT_EQ(row, record->insertIndex);
    }
}

TEST_F(FileListViewTest, TwoLinesOpeningOneMemberGiveTwoRows) {
    WriteDefaults({uitest::MemberOf("units\\tank.pcx", 40, 1), uitest::MemberOf("b.txt", 2, 2)},
                  {"units\\tank.pcx", "b.txt", "units\\tank.pcx"});
    HWND list = CreateAndPopulate();
    EXPECT_EQ((std::vector<std::string>{"tank.pcx", "b.txt", "tank.pcx"}), Names(list));
    // The rows look alike, but each has a record of its own, so nothing may take the record for a
    // key of the member.
    EXPECT_NE(ItemData(list, 0), ItemData(list, 2));
    EXPECT_EQ("40", ItemText(list, 2, COLUMN_BYTES));
}

// The refill of the open commands: reopen, delete all rows, Populate.
TEST_F(FileListViewTest, SecondPopulateAddsRowsButNoColumns) {
    WriteDefaults({uitest::MemberOf("a.txt", 1, 1), uitest::MemberOf("b.txt", 2, 2)},
                  {"a.txt", "b.txt"});
    HWND list = CreateAndPopulate();
    ASSERT_EQ(2, ItemCount(list));

    ASSERT_TRUE(uitest::WriteListFile(folder.File("other.txt"), {"b.txt"}));
    // OpenWithList, given NULL, takes the list from listPath, so the path has to be in place
    // before the call.
    lstrcpyA(fileList->context->listPath, folder.File("other.txt").c_str());
    fileList->context->OpenWithList(NULL);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    fileList->Populate();

    // Four and not eight: Populate has run twice on this control, but the columns go in once.
    EXPECT_EQ(4, uitest::HeaderItemCount(list));
    EXPECT_EQ((std::vector<std::string>{"b.txt"}), Names(list));
}

TEST_F(FileListViewTest, MissingArchiveGivesColumnsAndNoRows) {
    ASSERT_TRUE(uitest::WriteListFile(folder.File("ve_rure.txt"), {"a.txt"}));
    HWND list = CreateAndPopulate();
    ASSERT_NE(static_cast<HWND>(NULL), list);
    // The columns do not depend on the archive, so a list without files still has its header.
    EXPECT_EQ(4, uitest::HeaderItemCount(list));
    EXPECT_EQ(0, ItemCount(list));
}

TEST_F(FileListViewTest, CreatesAReportListOverTheSystemImageList) {
    WriteDefaults({uitest::MemberOf("a.txt", 1, 1)}, {"a.txt"});
    HWND list = CreateList();
    ASSERT_NE(static_cast<HWND>(NULL), list);
    EXPECT_EQ(list, fileList->GetHwnd());
    EXPECT_EQ(GetModuleHandleA(NULL), reinterpret_cast<HINSTANCE>(GetWindowLongA(list, GWL_HINSTANCE)));

    char className[64] = "";
    GetClassNameA(list, className, sizeof className);
    EXPECT_STREQ("SysListView32", className);
    // The fixture passes no extended style; the sunken edge is added by Create itself.
    EXPECT_TRUE(GetWindowLongA(list, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(LIST_ID, GetDlgCtrlID(list));
    EXPECT_EQ(parent, GetParent(list));

    SHFILEINFOA info;
    HIMAGELIST systemImages = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    ASSERT_NE(static_cast<HIMAGELIST>(NULL), systemImages);
    EXPECT_EQ(systemImages,
              reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0)));
    // The images are expected in the LVSIL_NORMAL slot alone; the LVSIL_SMALL slot stays empty.
    EXPECT_EQ(static_cast<HIMAGELIST>(NULL),
              reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0)));

    // The list shares the system's images: destroying it leaves them.
    int images = ImageList_GetImageCount(systemImages);
    DestroyWindow(list);
    EXPECT_EQ(images, ImageList_GetImageCount(systemImages));
}

// Deleting the object releases the archive side and storm.dll, but leaves
// the control and its rows to the system.
TEST_F(FileListViewTest, DestructorReleasesTheContextButNotTheControl) {
    WriteDefaults({uitest::MemberOf("a.txt", 1, 1)}, {"a.txt"});
    HWND list = CreateAndPopulate();
    // GetModuleHandleA takes no reference, so asking here does not keep the library loaded past
    // the delete below.
    ASSERT_NE(static_cast<HMODULE>(NULL), GetModuleHandleA("storm.dll"));

    delete fileList;
    // TearDown deletes fileList, so without this the object would be deleted twice.
    fileList = NULL;
    EXPECT_EQ(static_cast<HMODULE>(NULL), GetModuleHandleA("storm.dll"));
    EXPECT_TRUE(IsWindow(list));
    EXPECT_EQ(1, ItemCount(list));
}

TEST_F(FileListViewTest, PopulateWithoutAWindowInsertsAndAllocatesNothing) {
    WriteDefaults({uitest::MemberOf("a.txt", 1, 1), uitest::MemberOf("b.txt", 2, 2)},
                  {"a.txt", "b.txt"});
    // A child window of a parent that does not exist cannot be made.
    fileList = new FileListView;
    HWND list = fileList->Create("", LIST_STYLE, 0, 0, 600, 400, reinterpret_cast<HWND>(0x7777),
                                 reinterpret_cast<HMENU>(LIST_ID), GetModuleHandleA(NULL));
    ASSERT_EQ(static_cast<HWND>(NULL), list);
    EXPECT_EQ(static_cast<HWND>(NULL), fileList->GetHwnd());
    ASSERT_NE(static_cast<ArchiveContext*>(NULL), fileList->context);
    // Create opens the archive side even when the window fails, so Populate meets open files but
    // no control to put them in.
    EXPECT_EQ(2u, fileList->context->openFileCount);

    // Set up after Create, so that what Create allocates is not counted against Populate.
    testsupport::HeapWatch heap;
    fileList->Populate();
    EXPECT_EQ(0u, heap.Allocations());
}

TEST_F(FileListViewTest, RecordsThatCannotBeAllocatedLeaveRowsOut) {
    WriteDefaults({uitest::MemberOf("a.txt", 1, 1), uitest::MemberOf("b.txt", 2, 2)},
                  {"a.txt", "b.txt"});
    HWND list = CreateList();
    {
        testsupport::HeapWatch records;
        // The second argument makes requests of this size fail. They are told apart by size alone,
        // so other allocations of Populate still succeed.
        records.WatchSize(sizeof(FileItemRecord), true);
        fileList->Populate();
        // Two requests for two files: the first failure does not end the loop, and each file is
        // tried.
        EXPECT_EQ(2, records.Requests());
    }
    EXPECT_EQ(4, uitest::HeaderItemCount(list));
    EXPECT_EQ(0, ItemCount(list));
}

TEST_F(FileListViewTest, ContextThatCannotBeAllocatedLeavesTheListEmpty) {
    WriteDefaults({uitest::MemberOf("a.txt", 1, 1)}, {"a.txt"});
    HWND list;
    {
        testsupport::HeapWatch contexts;
        // Only the context's own allocation is refused; the control is still created, as the
        // handle checked below shows.
        contexts.WatchSize(sizeof(ArchiveContext), true);
        list = CreateList();
        EXPECT_EQ(1, contexts.Requests());
    }
    ASSERT_NE(static_cast<HWND>(NULL), list);
    EXPECT_EQ(static_cast<ArchiveContext*>(NULL), fileList->context);
    // The watch has ended with its block, so memory is to be had again, and what Populate has to
    // cope with is the null context.
    fileList->Populate();
    EXPECT_EQ(4, uitest::HeaderItemCount(list));
    EXPECT_EQ(0, ItemCount(list));
}

// Nothing subclasses the control; should something hook the forwarder in,
// it hands messages on and puts the original procedure back at WM_DESTROY.
FileListView* hookedList = NULL;
// A window procedure is given no object, so the object is found through hookedList. The pointer
// has to be set before this procedure is hooked in and stay valid until it is unhooked.
LRESULT CALLBACK HookedListProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    return hookedList->WndProc(message, wParam, lParam);
}

TEST_F(FileListViewTest, ForwarderHandsOnAndUnhooksAtDestroy) {
    WriteDefaults({uitest::MemberOf("a.txt", 1, 1)}, {"a.txt"});
    HWND list = CreateAndPopulate();
    // The procedure's address is kept as a LONG, which holds a whole pointer only in a 32-bit
    // program.
    LONG systemProc = GetWindowLongA(list, GWL_WNDPROC);

    // Unhooked, it leaves the window's procedure alone.
    fileList->WndProc(WM_DESTROY, 0, 0);
    EXPECT_EQ(systemProc, GetWindowLongA(list, GWL_WNDPROC));
    EXPECT_EQ(1, ItemCount(list));

    hookedList = fileList;
    // SetWindowLongA returns the procedure it replaces, which is the one WndProc needs for handing
    // messages on and for putting back.
    fileList->oldWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongA(list, GWL_WNDPROC, reinterpret_cast<LONG>(HookedListProc)));
    // The count is now asked through the hook, so a right answer shows that the message reached
    // the control's own procedure and that its result came back.
    EXPECT_EQ(1, ItemCount(list));
    // Sent as a plain message, this does not destroy the window, so its procedure can still be
    // read afterwards.
    SendMessageA(list, WM_DESTROY, 0, 0);
    EXPECT_EQ(systemProc, GetWindowLongA(list, GWL_WNDPROC));
    // TearDown deletes the object, and the global must not go on pointing to it.
    hookedList = NULL;
}

}  // namespace
