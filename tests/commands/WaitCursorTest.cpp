// What a person sees of the pointer while Lindrel works: the real
// Lindrel.exe on a long list, the pointer over its window, and the image the
// X server shows read while the program is busy, as a person looking at the
// screen sees it: refilling the list after Open List and Open Archive (the
// pointer over the dialog as it goes, as after a click on OK), extracting
// after the existing-file prompt was answered, and sorting. It is the wait
// cursor, also after the pointer moved, and the arrow again after the work.
#include "CommandsFixture.h"
#include "RunningLindrel.h"
#include "tests/support/win32/ModalWatch.h"
#include "tests/support/win32/OpenDialogHook.h"
#include "tests/support/win32/ShownPointer.h"

#include "app/resource.h"

#include <cstdio>

namespace {

using mpqwriter::Member;

// Enough rows that each wait lasts well over a second under Wine.
const int ROWS = 100000;
// Rows extracted after the prompt.
const int EXTRACTED = 1200;

std::string MemberName(int index)
{
    char name[64];
    std::snprintf(name, sizeof name, "dir%02d\\file%06d.dat", index % 50, index);
    return name;
}

// True while the program's thread answers no message for 100 ms: it is at
// work, not in a message loop.
bool Busy(HWND window)
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 100, &answer) == 0;
}

POINT Middle(const RECT& area)
{
    const POINT middle = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    return middle;
}

// Puts the pointer over the modal window where it covers the list, where it
// rests after a click on OK; when the window goes, the pointer is over the
// list. False when the window covers none of the list.
bool RestPointerOn(HWND modal, const RECT& listArea)
{
    RECT modalArea;
    GetWindowRect(modal, &modalArea);
    RECT both;
    if (!IntersectRect(&both, &modalArea, &listArea))
        return false;
    const POINT middle = Middle(both);
    SetCursorPos(middle.x, middle.y);
    return true;
}

// What the pointer showed while a piece of work ran.
struct Watched {
    bool busy = false;                // the work was seen going on
    std::vector<std::string> images;  // read while it went on, the pointer moved between them
    bool busyThroughout = false;      // still going on after the last image was read
    DWORD readingMs = 0;              // how long the reading took
    std::string after;                // once it was done
};

// Waits for the work to start once `modal`, the dialog or box that sets it
// going, is gone (null when there is none; without a window manager a
// dialog stays a while after OK, waiting for one to take it down), reads
// the pointer's image, moves the pointer to `moveTo` and reads it again,
// and waits for the work to end.
Watched WatchTheWork(const RunningLindrel& lindrel, HWND modal, POINT moveTo, const std::string& arrow)
{
    Watched watched;
    auto working = [&] { return !IsWindow(modal) && Busy(lindrel.mainWindow); };
    const DWORD start = GetTickCount();
    while (!(watched.busy = working()) && GetTickCount() - start < 20000)
        Sleep(10);
    if (!watched.busy)
        return watched;
    const DWORD busyAt = GetTickCount();
    watched.images.push_back(testsupport::ShownPointerImage());
    SetCursorPos(moveTo.x, moveTo.y);
    Sleep(100);
    watched.images.push_back(testsupport::ShownPointerImage());
    watched.busyThroughout = working();
    watched.readingMs = GetTickCount() - busyAt;
    while (Busy(lindrel.mainWindow) && GetTickCount() - start < 60000) {
    }
    WaitUntil([&] { return testsupport::ShownPointerImage() == arrow; }, 3000);
    watched.after = testsupport::ShownPointerImage();
    return watched;
}

class WaitCursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        arrow = testsupport::PointerImageOf(IDC_ARROW);
        wait = testsupport::PointerImageOf(IDC_WAIT);
        ASSERT_EQ(arrow.find("error"), std::string::npos) << arrow;
        ASSERT_EQ(wait.find("error"), std::string::npos) << wait;
        ASSERT_NE(arrow, wait);

        std::vector<Member> members;
        std::string list;
        for (int i = 0; i < ROWS; ++i) {
            members.push_back(MakeMember(MemberName(i), Bytes(1 + i % 7, uint8_t(i))));
            list += MemberName(i) + "\r\n";
        }
        ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("dezazov.mpq"),
                                              mpqwriter::BuildArchive(members, mpqwriter::Options())));
        ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("ve_rure.txt"), Bytes(list.begin(), list.end())));
    }

    void ExpectWaitWhileBusy(const Watched& watched)
    {
        ASSERT_TRUE(watched.busy) << "the work never kept the program busy";
        ASSERT_TRUE(watched.busyThroughout)
            << "the work ended within the " << watched.readingMs << " ms of reading the pointer: make it longer";
        for (const std::string& image : watched.images)
            EXPECT_EQ(image, wait) << "the arrow is " << arrow;
        EXPECT_EQ(watched.after, arrow);
    }

    ScratchFolder folder{"wait-cursor"};
    std::string arrow;
    std::string wait;
};

TEST_F(WaitCursorTest, PointerShowsTheWaitCursorWhileLindrelWorks)
{
    RunningLindrel lindrel(folder.Path());
    ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
    ASSERT_EQ(ListRows(lindrel.mainWindow), ROWS);
    // In the middle of the screen, where the prompt comes up over it too.
    RECT frame;
    GetWindowRect(lindrel.mainWindow, &frame);
    SetWindowPos(lindrel.mainWindow, NULL, (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT listArea;
    GetWindowRect(lindrel.list, &listArea);
    const POINT overList = Middle(listArea);
    const POINT elsewhereOverList = {overList.x + 60, overList.y + 40};
    SetCursorPos(overList.x, overList.y);
    ASSERT_TRUE(WaitUntil([&] { return testsupport::ShownPointerImage() == arrow; }, 5000))
        << "the pointer over the list is no arrow: " << testsupport::ShownPointerImage();

    struct Refill {
        const char* what;
        WORD command;
        const char* chosen;
    };
    const Refill refills[] = {
        {"Open List", IDM_OPEN_LIST, "ve_rure.txt"},
        {"Open Archive", IDM_OPEN_ARCHIVE, "dezazov.mpq"},
    };
    for (const Refill& refill : refills) {
        SCOPED_TRACE(refill.what);
        SetCursorPos(overList.x, overList.y);
        HWND dialog = lindrel.ChooseFromFileMenu(refill.command);
        ASSERT_TRUE(dialog != NULL) << "no open dialog came up";
        ASSERT_TRUE(RestPointerOn(dialog, listArea)) << "the dialog covers none of the list";
        testsupport::ConfirmFile(dialog, folder.File(refill.chosen));
        ExpectWaitWhileBusy(WatchTheWork(lindrel, dialog, elsewhereOverList, arrow));
        EXPECT_EQ(lindrel.WaitForRows(ROWS), ROWS);
    }

    {
        SCOPED_TRACE("Extract after the prompt");
        // The top row is the list's last line; its file is there already.
        const std::string first = MemberName(ROWS - 1);
        ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File(first.substr(first.find('\\') + 1)), Bytes(3, 'x')));
        ASSERT_TRUE(lindrel.SelectRows(0, EXTRACTED));
        SetCursorPos(overList.x, overList.y);
        ASSERT_TRUE(lindrel.ChooseExtract());
        HWND prompt = lindrel.WaitForDialog();
        ASSERT_TRUE(prompt != NULL) << "no prompt came up";
        ASSERT_TRUE(RestPointerOn(prompt, listArea)) << "the prompt covers none of the list";
        Sleep(300);
        testsupport::ModalWatch::Press(prompt, IDOK);
        ExpectWaitWhileBusy(WatchTheWork(lindrel, prompt, elsewhereOverList, arrow));
    }

    {
        SCOPED_TRACE("a sort");
        HWND header = reinterpret_cast<HWND>(SendMessageA(lindrel.list, LVM_GETHEADER, 0, 0));
        RECT headerArea;
        GetWindowRect(header, &headerArea);
        const POINT onName = {headerArea.left + 50, (headerArea.top + headerArea.bottom) / 2};
        SetCursorPos(onName.x, onName.y);
        Sleep(300);
        const LPARAM at = MAKELPARAM(50, (headerArea.bottom - headerArea.top) / 2);
        PostMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(header, WM_LBUTTONUP, 0, at);
        ExpectWaitWhileBusy(WatchTheWork(lindrel, NULL, elsewhereOverList, arrow));
    }

    EXPECT_EQ(lindrel.CloseAndWait(), 0);
}

}  // namespace
