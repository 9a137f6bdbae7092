// The real main window in this process, over an archive written by our
// writer: its creation and the list over the client area through every kind
// of sizing, the command table, notices from other children, the menu read
// back, the Version box, and both ways of shutting down.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "app/resource.h"
#include "tests/support/CursorWatch.h"
#include "tests/support/TestSupport.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/win32/ModalWatch.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/FileListView.h"

using uitest::ItemCount;
using uitest::ItemText;

namespace {

// Drives a real main window with messages and reads the outcome back from Windows itself:
// rectangles, styles, list rows, menu items, cursor, focus and the message queue. SetUp registers
// the window class and writes the archive and its list; Open then creates the window and keeps its
// handle and the list's for the checks. The window object is deleted when its window ends, not by
// the fixture, so this counter is how a test sees the deletion. The last test needs no window and
// walks the menu resource of the built program byte by byte.
int deletions = 0;

class CountedMainWindow : public MainWindow {
public:
    // Runs even though the fixture holds the object as a MainWindow*, because the base destructor
    // is virtual.
    ~CountedMainWindow() override { ++deletions; }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        deletions = 0;
        instance = GetModuleHandleA(NULL);
        InitCommonControls();
        ASSERT_NE(0, RegisterMainWindowClass(instance));
        // Listed in this order, the rows read mid, big, small.
        ASSERT_TRUE(uitest::WriteArchive(folder.File("dezazov.mpq"),
                                         {uitest::MemberOf("a\\small.txt", 5, 1),
                                          uitest::MemberOf("b\\big.bin", 5000, 2),
                                          uitest::MemberOf("c\\mid.dat", 300, 3)}));
        // "not there" names no member of the archive, so the four lines give three rows.
        ASSERT_TRUE(uitest::WriteListFile(folder.File("ve_rure.txt"),
                                          {"a\\small.txt", "b\\big.bin", "not there", "c\\mid.dat"}));
    }

    // googletest calls this even after an ASSERT has stopped SetUp or the test body, so window may
    // still be NULL here.
    void TearDown() override { uitest::ForgetMainWindow(window, "Lindrel", instance); }

    // Hidden unless the test needs it shown: a shown window costs Wine a
    // long wait for a window manager when it goes.
    void Open(int show = SW_HIDE) {
        // Held by a plain pointer because the object goes with its window; a delete in the fixture
        // would be a second one.
        mainWindow = new CountedMainWindow;
        // An ASSERT in a helper leaves the helper, not the test that called it.
        ASSERT_EQ(1, mainWindow->Create(instance, show));
        window = mainWindow->GetHwnd();
        ASSERT_NE(static_cast<HWND>(NULL), window);
        // Stays NULL when the window has no list. That is not asserted here, since the test
        // without a file list depends on it.
        list = FindWindowExA(window, NULL, "SysListView32", NULL);
        uitest::PumpMessages();
    }

    // The window's user data holds the address of its object and reads 0 once the object is gone.
    // The cast needs a 32-bit build, where a LONG is as wide as a pointer.
    bool StillBound() {
        return GetWindowLongA(window, GWL_USERDATA) == reinterpret_cast<LONG>(mainWindow);
    }

    // Takes the quit message out of the queue, so a second call returns false until another one is
    // posted. The code is written only when true is returned.
    bool QuitPosted(WPARAM* code) {
        MSG quit;
        if (!PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            return false;
        }
        *code = quit.wParam;
        return true;
    }

    // Reads the name column from the top row down, so the result shows the order of the rows as
    // well as their contents.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int row = 0; row < ItemCount(list); ++row) {
            names.push_back(ItemText(list, row, COLUMN_NAME));
        }
        return names;
    }

    // GetWindowRect answers in screen coordinates, so the list's top left corner is converted
    // before it is compared with 0, 0. A client rectangle starts at 0, 0, which makes its right
    // and bottom the width and height the list must have.
    void ExpectListCoversClientArea() {
        RECT client;
        GetClientRect(window, &client);
        RECT listRect;
        GetWindowRect(list, &listRect);
        POINT origin = {listRect.left, listRect.top};
        ScreenToClient(window, &origin);
        EXPECT_EQ(0, origin.x);
        EXPECT_EQ(0, origin.y);
        EXPECT_EQ(client.right, listRect.right - listRect.left);
        EXPECT_EQ(client.bottom, listRect.bottom - listRect.top);
    }

    // Declared before dialogs and therefore destroyed after it; both outlive TearDown.
    testsupport::ScratchFolder folder{"main-window"};
    // Answers any box, so that a test that meets one does not hang on it.
    testsupport::ModalWatch dialogs;
    HINSTANCE instance = NULL;
    // Not owned. Once the window has ended, this points at a deleted object and must not be
    // followed; tests look at deletions instead.
    MainWindow* mainWindow = NULL;
    HWND window = NULL;
    HWND list = NULL;
};

TEST_F(MainWindowTest, OpensTheDefaultArchiveInAListOverTheWholeClientArea) {
    Open(SW_SHOWNORMAL);
    ASSERT_NE(static_cast<HWND>(NULL), list);

    char text[64] = "";
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ("Lindrel", text);
    GetClassNameA(window, text, sizeof text);
    EXPECT_STREQ("Lindrel", text);
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(600, frame.right - frame.left);
    EXPECT_EQ(400, frame.bottom - frame.top);
    // The system adds WS_CLIPSIBLINGS to a top-level window by itself, so that bit is left out of
    // the comparison.
    EXPECT_EQ(static_cast<LONG>(WS_OVERLAPPEDWINDOW | WS_VISIBLE),
              GetWindowLongA(window, GWL_STYLE) & ~WS_CLIPSIBLINGS);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);

    // Compared as a whole, so one style bit more or less fails the test.
    EXPECT_EQ(static_cast<LONG>(0x54800049), GetWindowLongA(list, GWL_STYLE));
    EXPECT_EQ(IDC_FILELIST, GetDlgCtrlID(list));
    EXPECT_EQ(list, mainWindow->fileList->GetHwnd());
    // Small, big and mid are looked up in that order and the newest member comes first. The folder
    // part is not shown: "a\small.txt" reads "small.txt".
    EXPECT_EQ((std::vector<std::string>{"mid.dat", "big.bin", "small.txt"}), Names());
    ExpectListCoversClientArea();
    EXPECT_TRUE(dialogs.Seen().empty());
}

TEST_F(MainWindowTest, KeepsTheListOverTheClientAreaThroughEverySizing) {
    Open(SW_SHOWNORMAL);
    struct Sizing {
        const char* what;
        // A lambda without captures converts to this plain function pointer.
        void (*apply)(HWND window);
    };
    // The order matters, as each step starts from the state the one before left. The first restore
    // goes back from maximised to 450 by 320, the second comes back from minimised, and the last
    // step grows the window to 700 by 500.
    const Sizing sizings[] = {
        {"resize", [](HWND w) { SetWindowPos(w, NULL, 0, 0, 450, 320, SWP_NOMOVE | SWP_NOZORDER); }},
        {"maximise", [](HWND w) { ShowWindow(w, SW_MAXIMIZE); }},
        {"restore", [](HWND w) { ShowWindow(w, SW_RESTORE); }},
        {"minimise", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }},
        {"restore again", [](HWND w) { ShowWindow(w, SW_RESTORE); }},
        {"grow", [](HWND w) { SetWindowPos(w, NULL, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER); }},
    };
    // Starts as an empty rectangle, so the first step passes the comparison below with any client
    // area that is not empty.
    RECT previous = {};
    for (const Sizing& sizing : sizings) {
        SCOPED_TRACE(sizing.what);
        sizing.apply(window);
        uitest::PumpMessages();
        ExpectListCoversClientArea();
        RECT client;
        GetClientRect(window, &client);
        // A step that left the client area as it was would let the list pass without having moved,
        // so each size must differ from the one before.
        EXPECT_FALSE(EqualRect(&client, &previous)) << "the sizing changed nothing to test";
        previous = client;
    }
}

TEST_F(MainWindowTest, UnknownCommandsDoNothing) {
    Open();
    // Besides small numbers, these are identifiers that belong to the File pop-up, the menu
    // resource and the list, and the numbers 40000, 40005 and 40007, which lie beside the commands
    // 40001 to 40004 and 40006 without being one.
    const WORD unknown[] = {0, 1, 2, IDM_FILE_MENU, IDR_MAINMENU, IDC_FILELIST, 40000, 40005, 40007};
    for (WORD command : unknown) {
        SCOPED_TRACE(command);
        EXPECT_EQ(0, SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0), 0));
        // A high word of 1 marks a command that comes from an accelerator, 0 one from a menu.
        EXPECT_EQ(0, SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 1), 0));
    }
    EXPECT_TRUE(StillBound());
    EXPECT_EQ(0, deletions);
    EXPECT_EQ(3, ItemCount(list));
    EXPECT_TRUE(dialogs.Seen().empty());
    WPARAM code;
    EXPECT_FALSE(QuitPosted(&code));
}

// A column click reaches the list only from the list itself; from any other
// child identifier it is ignored. Every notice is answered with 0.
TEST_F(MainWindowTest, HandsOnlyTheListsNoticesToIt) {
    struct Case {
        UINT_PTR idFrom;
        std::vector<std::string> rows;
    };
    // The ignored clicks come first, while the rows are still in their opening order. After the
    // real click they stay sorted by 5, 300 and 5000 bytes: small, mid, big.
    const Case cases[] = {
        {1002, {"mid.dat", "big.bin", "small.txt"}},
        {0, {"mid.dat", "big.bin", "small.txt"}},
        {IDC_FILELIST, {"small.txt", "mid.dat", "big.bin"}},  // sorted by Bytes
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idFrom);
        NMLISTVIEW click;
        ZeroMemory(&click, sizeof click);
        // The list's handle stands here in each case, so the identifier alone decides whether the
        // click is passed on.
        click.hdr.hwndFrom = list;
        click.hdr.idFrom = c.idFrom;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = COLUMN_BYTES;
        EXPECT_EQ(0, SendMessageA(window, WM_NOTIFY, c.idFrom, reinterpret_cast<LPARAM>(&click)));
        EXPECT_EQ(c.rows, Names());
    }
    // For this notice the answer has a meaning: 0 lets the list view go on to send a deletion
    // notice for each item, while TRUE would suppress them.
    NMHDR allDeleted = {list, IDC_FILELIST, static_cast<UINT>(LVN_DELETEALLITEMS)};
    EXPECT_EQ(0, SendMessageA(window, WM_NOTIFY, IDC_FILELIST, reinterpret_cast<LPARAM>(&allDeleted)));
    EXPECT_TRUE(StillBound());
}

// Opening the default archive and filling the list at start, and a sort by
// a header click, run under the wait cursor (from before the walk, which
// follows the image list's attachment, to the last row); the arrow is back
// after each.
TEST_F(MainWindowTest, WaitCursorShowsWhileTheListIsFilledAndSorted) {
    const HCURSOR arrow = LoadCursorA(NULL, IDC_ARROW);
    const HCURSOR wait = LoadCursorA(NULL, IDC_WAIT);
    // Gives the thread a known cursor to begin with, so that finding the arrow afterwards means it
    // was put back.
    SetCursor(arrow);
    {
        // The block ends this watch before the second one starts, so the sort below is recorded by
        // itself.
        testsupport::CursorWatch cursors;
        Open();
        EXPECT_EQ(std::vector<HCURSOR>(1, wait), cursors.At(list, LVM_SETIMAGELIST));
        // One insertion for each member found; the listed name that the archive lacks inserts
        // nothing.
        EXPECT_EQ(std::vector<HCURSOR>(3, wait), cursors.At(list, LVM_INSERTITEMA));
    }
    EXPECT_EQ(arrow, GetCursor());

    testsupport::CursorWatch cursors;
    NMLISTVIEW click;
    ZeroMemory(&click, sizeof click);
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = IDC_FILELIST;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = COLUMN_BYTES;
    SendMessageA(window, WM_NOTIFY, IDC_FILELIST, reinterpret_cast<LPARAM>(&click));
    // Shows that the click really sorted the rows, so the cursor recorded for the sort belongs to
    // work that was done.
    EXPECT_EQ((std::vector<std::string>{"small.txt", "mid.dat", "big.bin"}), Names());
    EXPECT_EQ(std::vector<HCURSOR>(1, wait), cursors.At(list, LVM_SORTITEMS));
    EXPECT_EQ(arrow, GetCursor());
}

// Whenever the main window gets the focus it hands it to the list, which
// fills the whole client area: at the first showing, and back from another
// window.
TEST_F(MainWindowTest, TheListTakesTheFocusWheneverTheWindowGetsIt) {
    Open(SW_SHOWNORMAL);
    EXPECT_EQ(list, GetFocus());
    // A top-level window of the same thread, which SetFocus needs: it cannot give the focus to a
    // window of another thread's queue.
    HWND other = CreateWindowExA(0, "Static", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, NULL, NULL,
                                 instance, NULL);
    ASSERT_NE(static_cast<HWND>(NULL), other);
    SetFocus(other);
    ASSERT_EQ(other, GetFocus());
    SetFocus(window);
    EXPECT_EQ(list, GetFocus());
    DestroyWindow(other);
}

TEST_F(MainWindowTest, MenuReadsBackWithItsTextsTypesAndIdentifiers) {
    Open();
    struct Item {
        const char* text;
        UINT type;
        UINT id;
        bool popup;
    };
    const Item bar[] = {
        {"&File", MFT_STRING, IDM_FILE_MENU, true},
        {"&Extract", MFT_STRING, IDM_EXTRACT, false},
        {"&Version", MFT_RIGHTJUSTIFY | MFT_RIGHTORDER, IDM_VERSION, false},
    };
    const Item file[] = {
        {"&Open Archive", MFT_STRING, IDM_OPEN_ARCHIVE, false},
        {"Open &List", MFT_STRING, IDM_OPEN_LIST, false},
        {"", MFT_SEPARATOR, 0, false},
        {"&Exit", MFT_STRING, IDM_EXIT, false},
    };
    struct Level {
        HMENU menu;
        const Item* items;
        int count;
    };
    HMENU menuBar = GetMenu(window);
    ASSERT_NE(static_cast<HMENU>(NULL), menuBar);
    ASSERT_EQ(3, GetMenuItemCount(menuBar));
    HMENU fileMenu = GetSubMenu(menuBar, 0);
    ASSERT_NE(static_cast<HMENU>(NULL), fileMenu);
    const Level levels[] = {{menuBar, bar, 3}, {fileMenu, file, 4}};

    for (const Level& level : levels) {
        EXPECT_EQ(level.count, GetMenuItemCount(level.menu));
        for (int i = 0; i < level.count; ++i) {
            SCOPED_TRACE(level.items[i].text);
            // Starts empty, so a separator, which has no text to copy, still compares equal to "".
            char text[64] = "";
            MENUITEMINFOA info;
            ZeroMemory(&info, sizeof info);
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
            info.dwTypeData = text;
            // GetMenuItemInfoA takes the buffer size here and overwrites it with the text's
            // length, so info is filled afresh for each item.
            info.cch = sizeof text;
            // TRUE asks by position. An identifier would also be searched for in the pop-ups below
            // the bar.
            ASSERT_TRUE(GetMenuItemInfoA(level.menu, i, TRUE, &info));
            EXPECT_STREQ(level.items[i].text, text);
            EXPECT_EQ(level.items[i].type, info.fType);
            EXPECT_EQ(level.items[i].id, info.wID);
            EXPECT_EQ(0u, info.fState);
            EXPECT_EQ(level.items[i].popup, info.hSubMenu != NULL);
        }
    }
    EXPECT_EQ(0u, GetMenuContextHelpId(fileMenu));
}

TEST_F(MainWindowTest, VersionShowsTwoLinesAndOneButtonModalToTheWindow) {
    Open();
    ASSERT_TRUE(dialogs.Seen().empty());
    // The high word of a known command does not matter.
    EXPECT_EQ(0, SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_VERSION, 1), 0));
    ASSERT_EQ(1u, dialogs.Seen().size());
    const testsupport::SeenDialog& box = dialogs.Seen()[0];
    EXPECT_EQ(window, box.owner);
    // Recorded while the box was up: a modal box disables its owner, and the check further down
    // sees the window enabled again.
    EXPECT_FALSE(box.ownerEnabled);
    EXPECT_NE(std::string::npos, box.caption.find("the Lindrel developers")) << box.caption;
    EXPECT_EQ(std::string::npos, box.caption.find('\n'));
    ASSERT_EQ(1u, box.texts.size());
    const std::string& message = box.texts[0];
    // The first line break must exist and the search from the character after it must find no
    // other, which makes exactly two lines.
    size_t lineBreak = message.find('\n');
    ASSERT_NE(std::string::npos, lineBreak) << message;
    EXPECT_EQ(std::string::npos, message.find('\n', lineBreak + 1)) << message;
    EXPECT_NE(std::string::npos, message.find("Lindrel"));
    EXPECT_EQ((std::vector<std::string>{"OK"}), box.buttonTexts);

    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_TRUE(StillBound());
}

// Exit sends WM_DESTROY without destroying the window; closing destroys it.
// Either way the object goes once, the list and storm.dll with it, and the
// loop is told to end with 0.
TEST_F(MainWindowTest, ExitAndClosingDeleteTheObjectOnceAndPostTheQuit) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        bool windowRemains;
    };
    // Both Exit rows differ in the high word alone, so menu and accelerator must take the same
    // path.
    const Case cases[] = {
        {"Exit", WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), true},
        {"Exit from an accelerator", WM_COMMAND, MAKEWPARAM(IDM_EXIT, 1), true},
        {"close", WM_CLOSE, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round opens a new window with a new object, so the count starts again.
        deletions = 0;
        Open();
        // Without the library loaded at this point, its absence after the message would prove
        // nothing.
        ASSERT_NE(static_cast<HMODULE>(NULL), GetModuleHandleA("storm.dll"));

        EXPECT_EQ(0, SendMessageA(window, c.message, c.wParam, 0));
        EXPECT_EQ(1, deletions);
        EXPECT_EQ(static_cast<HMODULE>(NULL), GetModuleHandleA("storm.dll"));
        // Any value but 0 will do, so that the 0 expected below must have come from the quit
        // message.
        WPARAM code = 99;
        EXPECT_TRUE(QuitPosted(&code));
        EXPECT_EQ(0u, code);
        EXPECT_EQ(c.windowRemains, IsWindow(window) != FALSE);

        if (c.windowRemains) {
            // Nothing reaches the deleted object any more.
            EXPECT_EQ(0, GetWindowLongA(window, GWL_USERDATA));
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_EXTRACT, 0), 0);
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
            SendMessageA(window, WM_SIZE, 0, MAKELPARAM(100, 100));
            // Sends a second WM_DESTROY, this time to a window with no object behind it: no
            // further deletion and no further quit may follow.
            DestroyWindow(window);
            EXPECT_EQ(1, deletions);
            EXPECT_FALSE(QuitPosted(&code));
        }
        // The window is gone by now in each case, so TearDown must not be given its old handle.
        window = NULL;
    }
}

TEST_F(MainWindowTest, WorksWithoutAFileListWhenItCannotBeAllocated) {
    {
        // Lives just for the block around Open, so later allocations are not touched.
        testsupport::HeapWatch lists;
        lists.WatchSize(sizeof(FileListView), true);
        Open();
        // One request of this size shows that the refusal hit the list view and nothing else.
        EXPECT_EQ(1, lists.Requests());
    }
    EXPECT_EQ(static_cast<FileListView*>(NULL), mainWindow->fileList);
    EXPECT_EQ(static_cast<HWND>(NULL), list);

    // Resizes the window while there is no list to move along.
    SetWindowPos(window, NULL, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
    // Carries the list's own identifier, so it takes the path that would lead to the list.
    NMHDR notice = {window, IDC_FILELIST, static_cast<UINT>(LVN_COLUMNCLICK)};
    EXPECT_EQ(0, SendMessageA(window, WM_NOTIFY, IDC_FILELIST, reinterpret_cast<LPARAM>(&notice)));
    const WORD commands[] = {IDM_OPEN_ARCHIVE, IDM_OPEN_LIST, IDM_EXTRACT};
    for (WORD command : commands) {
        EXPECT_EQ(0, SendMessageA(window, WM_COMMAND, command, 0));
    }
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_TRUE(StillBound());

    SendMessageA(window, WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(1, deletions);
    WPARAM code = 99;
    EXPECT_TRUE(QuitPosted(&code));
    EXPECT_EQ(0u, code);
}

// EnumResourceLanguagesA hands the last argument through unchanged, which is how the vector's
// address gets here. TRUE keeps the enumeration going, so a second language would be collected
// too.
BOOL CALLBACK KeepLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

// The resource as the real program carries it: an extended menu under the
// Korean language id, every item with state 0 and help id 0, and no
// accelerator table.
TEST(MenuResourceTest, IsAnExtendedMenuUnderLanguage1042) {
    const std::string program = testsupport::ProgramFolder() + "\\Lindrel.exe";
    // Maps the program as data: its resources can be read, but none of its code runs.
    HMODULE lindrel = LoadLibraryExA(program.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(static_cast<HMODULE>(NULL), lindrel) << program;

    // The menu is there under 1042 and under no other language.
    std::vector<WORD> languages;
    EnumResourceLanguagesA(lindrel, reinterpret_cast<LPCSTR>(RT_MENU), MAKEINTRESOURCEA(101),
                           KeepLanguage, reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(std::vector<WORD>{1042}, languages);
    HRSRC found = FindResourceExA(lindrel, reinterpret_cast<LPCSTR>(RT_MENU), MAKEINTRESOURCEA(101), 1042);
    ASSERT_NE(static_cast<HRSRC>(NULL), found);
    // The pointer needs no unlocking and stays valid until FreeLibrary at the end of the test.
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(lindrel, found)));
    const BYTE* end = data + SizeofResource(lindrel, found);
    ASSERT_NE(static_cast<const BYTE*>(NULL), data);

    // MENUEX: version 1, offset to the items, the menu's help id.
    ASSERT_EQ(1, *reinterpret_cast<const WORD*>(data));
    // The offset counts from the end of its own field, at byte 4. An offset of 4 puts the first
    // item at byte 8, just behind the help id.
    const BYTE* at = data + 4 + *reinterpret_cast<const WORD*>(data + 2);
    EXPECT_EQ(0u, *reinterpret_cast<const DWORD*>(data + 4));

    struct Item {
        const char* text;
        DWORD type;
        DWORD id;
        bool popup;
        bool last;
    };
    // In the order the resource stores them: a pop-up's own items follow it at once, before the
    // next item of the bar.
    const Item expected[] = {
        {"&File", MFT_STRING, 65535, true, false},
        {"&Open Archive", MFT_STRING, 40001, false, false},
        {"Open &List", MFT_STRING, 40002, false, false},
        {"", MFT_SEPARATOR, 0, false, false},
        {"&Exit", MFT_STRING, 40003, false, true},
        {"&Extract", MFT_STRING, 40004, false, false},
        {"&Version", 0x6000, 40006, false, true},
    };
    for (const Item& item : expected) {
        SCOPED_TRACE(item.text);
        // The fixed part of an item is three DWORDs and a WORD, 14 bytes, and must lie inside the
        // resource before it is read.
        ASSERT_LT(at + 14, end);
        const DWORD* fields = reinterpret_cast<const DWORD*>(at);
        EXPECT_EQ(item.type, fields[0]);
        EXPECT_EQ(0u, fields[1]);  // state
        EXPECT_EQ(item.id, fields[2]);
        WORD flags = *reinterpret_cast<const WORD*>(at + 12);
        EXPECT_EQ(item.popup, (flags & 0x01) != 0);
        // Set on the last item of its level, so both Exit, in the pop-up, and Version, on the bar,
        // carry it.
        EXPECT_EQ(item.last, (flags & 0x80) != 0);
        const WCHAR* text = reinterpret_cast<const WCHAR*>(at + 14);
        std::string narrow;
        while (*text) {
            narrow += static_cast<char>(*text++);
        }
        EXPECT_EQ(item.text, narrow);
        at = reinterpret_cast<const BYTE*>(text + 1);
        // Items start at multiples of 4 from the start of the resource. "&File" at byte 8 has its
        // text at 22 and ends with its zero at 34, so the next field is at 36; the pop-up's help
        // id there moves the next item to 40.
        at = data + ((at - data + 3) & ~3);
        if (item.popup) {
            EXPECT_EQ(0u, *reinterpret_cast<const DWORD*>(at));  // the pop-up's help id
            at += 4;
        }
    }
    // The walk must use up the whole resource. The size is rounded up in the same way, as padding
    // after the last item need not be counted in it.
    EXPECT_EQ((end - data + 3) & ~3, at - data);

    struct Finder {
        static BOOL CALLBACK Count(HMODULE, LPCSTR, LPSTR, LONG_PTR count) {
            ++*reinterpret_cast<int*>(count);
            return TRUE;
        }
    };
    int accelerators = 0;
    EnumResourceNamesA(lindrel, reinterpret_cast<LPCSTR>(RT_ACCELERATOR), Finder::Count,
                       reinterpret_cast<LONG_PTR>(&accelerators));
    EXPECT_EQ(0, accelerators);
    FreeLibrary(lindrel);
}

}  // namespace
