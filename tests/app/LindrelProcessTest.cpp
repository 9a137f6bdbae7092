// The real Lindrel.exe in processes of its own: started in a folder with an
// archive and list from our writer, found by its title, read across the
// process boundary, pictured, and ended through its menu or by closing; and
// started without a usable storm.dll, where it says so once.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/resource.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tools/LindrelProcess.h"
#include "tools/ScreenPicture.h"

namespace {

using testsupport::ProgramFolder;

const DWORD WAIT_MS = 30000;
const DWORD POLL_MS = 50;

class LindrelProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<mpqwriter::Member> members = {
            uitest::MemberOf("readme.txt", 120, 1),
            uitest::MemberOf("units\\north\\tank.pcx", 4000, 2),
            uitest::MemberOf("sound\\south\\hiss.wav", 900, 3),
            uitest::MemberOf("scripts\\empty.ai", 0, 4),
        };
        members[1].packing = mpqwriter::Packing::Zlib;
        members[2].encrypted = true;
        ASSERT_TRUE(uitest::WriteArchive(folder.File("dezazov.mpq"), members));
        ASSERT_TRUE(uitest::WriteListFile(folder.File("ve_rure.txt"),
                                          {"readme.txt", "units\\north\\tank.pcx", "missing.txt",
                                           "sound\\south\\hiss.wav", "scripts\\empty.ai"}));
    }

    testsupport::ScratchFolder folder{"process"};
};

TEST_F(LindrelProcessTest, ShowsTheArchiveAndEndsThroughItsMenu) {
    LindrelProcess lindrel;
    ASSERT_TRUE(lindrel.Start(ProgramFolder() + "\\Lindrel.exe", folder.Path().c_str()));
    HWND mainWindow = lindrel.WaitForWindow("Lindrel", "Lindrel", WAIT_MS);
    ASSERT_NE(static_cast<HWND>(NULL), mainWindow);

    RECT frame;
    GetWindowRect(mainWindow, &frame);
    EXPECT_EQ(600, frame.right - frame.left);
    EXPECT_EQ(400, frame.bottom - frame.top);
    EXPECT_EQ(4, ListRows(mainWindow));
    EXPECT_EQ(static_cast<HWND>(NULL), FindProcessWindow(lindrel.Id(), "#32770", NULL));

    const std::string picture = ProgramFolder() + "\\lindrel-window.bmp";
    EXPECT_GE(SaveWindowPicture(mainWindow, picture.c_str(), 4, WAIT_MS), 4u) << "the window shows next to nothing";

    PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    EXPECT_EQ(0u, lindrel.WaitForExit(WAIT_MS));
}

TEST_F(LindrelProcessTest, EndsWithCodeZeroWhenClosed) {
    LindrelProcess lindrel;
    ASSERT_TRUE(lindrel.Start(ProgramFolder() + "\\Lindrel.exe", folder.Path().c_str()));
    HWND mainWindow = lindrel.WaitForWindow("Lindrel", "Lindrel", WAIT_MS);
    ASSERT_NE(static_cast<HWND>(NULL), mainWindow);
    EXPECT_EQ(4, ListRows(mainWindow));

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, lindrel.WaitForExit(WAIT_MS));
}

// The lines of text that a static control shows: its height over the line
// height of `font`, the font it is drawn in (GDI handles stay in their
// process, so the test makes its own copy of that font).
int ShownLines(HWND text, const LOGFONTA& font) {
    RECT area;
    GetClientRect(text, &area);
    HDC screen = GetDC(NULL);
    HFONT made = CreateFontIndirectA(&font);
    HGDIOBJ before = SelectObject(screen, made);
    TEXTMETRICA metrics;
    GetTextMetricsA(screen, &metrics);
    SelectObject(screen, before);
    DeleteObject(made);
    ReleaseDC(NULL, screen);
    return (area.bottom - area.top + metrics.tmHeight / 2) / metrics.tmHeight;
}

// The Version box of the real program, as Wine lays it out at its message
// font: each of its two lines shows whole, none wraps onto a third.
TEST_F(LindrelProcessTest, VersionBoxShowsItsTwoLinesUnwrapped) {
    LindrelProcess lindrel;
    ASSERT_TRUE(lindrel.Start(ProgramFolder() + "\\Lindrel.exe", folder.Path().c_str()));
    HWND mainWindow = lindrel.WaitForWindow("Lindrel", "Lindrel", WAIT_MS);
    ASSERT_NE(static_cast<HWND>(NULL), mainWindow);
    PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(IDM_VERSION, 0), 0);
    HWND box = lindrel.WaitForWindow("#32770", NULL, WAIT_MS);
    ASSERT_NE(static_cast<HWND>(NULL), box);

    HWND text = NULL;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == "Static" && TextOf(child).find("Lindrel") != std::string::npos) {
            text = child;
        }
    }
    ASSERT_NE(static_cast<HWND>(NULL), text);
    const std::string said = TextOf(text);
    ASSERT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    NONCLIENTMETRICSA metrics;
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_EQ(2, ShownLines(text, metrics.lfMessageFont)) << said;

    const std::string picture = ProgramFolder() + "\\lindrel-version.bmp";
    EXPECT_GE(SaveWindowPicture(box, picture.c_str(), 3, WAIT_MS), 3u) << "the box shows next to nothing";
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    EXPECT_EQ(0u, lindrel.WaitForExit(WAIT_MS));
}

// A copy of the program in the scratch folder, with no storm.dll beside it
// or with one that lacks an entry point: one box over the window names the
// library, then the empty list, and the program ends as ever.
TEST_F(LindrelProcessTest, SaysOnceWhenStormCannotBeBound) {
    struct Case {
        const char* what;
        const char* library;  // copied in as storm.dll, relative to the test program
    };
    const Case cases[] = {
        {"no storm.dll", NULL},
        {"storm.dll without OpenArchive", LACKING_STORM_DLL},
    };
    const std::string program = folder.File("Lindrel.exe");
    ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\Lindrel.exe").c_str(), program.c_str(), FALSE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(folder.File("storm.dll").c_str());
        if (c.library) {
            ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\" + c.library).c_str(),
                                  folder.File("storm.dll").c_str(), FALSE));
        }

        LindrelProcess lindrel;
        ASSERT_TRUE(lindrel.Start(program, folder.Path().c_str()));
        HWND box = lindrel.WaitForWindow("#32770", NULL, WAIT_MS);
        ASSERT_NE(static_cast<HWND>(NULL), box);
        HWND mainWindow = FindProcessWindow(lindrel.Id(), "Lindrel", "Lindrel");
        ASSERT_NE(static_cast<HWND>(NULL), mainWindow);
        EXPECT_EQ(mainWindow, GetWindow(box, GW_OWNER));
        EXPECT_EQ("Lindrel", TextOf(box));

        std::string said;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (ClassOf(child) == "Static") {
                said += TextOf(child);
            }
        }
        EXPECT_NE(std::string::npos, said.find("storm.dll")) << said;
        EXPECT_EQ(0, ListRows(mainWindow));

        PostMessageA(box, WM_COMMAND, IDOK, 0);
        for (DWORD waited = 0; waited < WAIT_MS && IsWindow(box); waited += POLL_MS) {
            Sleep(POLL_MS);
        }
        EXPECT_FALSE(IsWindow(box));
        EXPECT_TRUE(IsWindowEnabled(mainWindow));
        EXPECT_EQ(static_cast<HWND>(NULL), FindProcessWindow(lindrel.Id(), "#32770", NULL));
        EXPECT_EQ(0, ListRows(mainWindow));

        PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
        EXPECT_EQ(0u, lindrel.WaitForExit(WAIT_MS));
    }
}

}  // namespace
