// The real Lindrel.exe, copied into a folder of its own with a broken
// storm.dll or none beside it: it starts, says once what is wrong when the
// library cannot be bound (a box naming storm.dll, answered with OK), shows
// an empty list, ends with code 0 and leaves the archive as it was. A
// library that binds but fails every open is an archive that cannot be
// opened: no box, an empty list.
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestSupport.h"

#include "tools/LindrelProcess.h"
#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

namespace {

typedef std::vector<uint8_t> Bytes;

const DWORD kWaitMs = 30000;
const DWORD kPollMs = 50;
// How long the test watches for a second box, or any box where none belongs.
const DWORD kQuietMs = 1000;

struct BoxCount {
    DWORD processId;
    int count;
};

BOOL CALLBACK CountBox(HWND window, LPARAM countAddress) {
    BoxCount* boxes = reinterpret_cast<BoxCount*>(countAddress);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == boxes->processId && IsWindowVisible(window) && ClassOf(window) == "#32770") ++boxes->count;
    return TRUE;
}

// The most boxes the process showed at once over a quiet while.
int BoxesOver(const LindrelProcess& lindrel, DWORD ms) {
    int most = 0;
    for (DWORD waited = 0; waited < ms; waited += kPollMs) {
        BoxCount boxes = {lindrel.Id(), 0};
        EnumWindows(CountBox, reinterpret_cast<LPARAM>(&boxes));
        most = boxes.count > most ? boxes.count : most;
        Sleep(kPollMs);
    }
    return most;
}

std::string BoxText(HWND box) {
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "Static") text += TextOf(child);
    return text;
}

enum LibraryKind { NO_LIBRARY, NOT_A_LIBRARY, COPIED_LIBRARY };

struct BrokenStorm {
    const char* what;
    LibraryKind kind;
    const char* copied;  // relative to the test program, for COPIED_LIBRARY
    bool told;           // a box names storm.dll
};

void PrintTo(const BrokenStorm& broken, std::ostream* out) { *out << broken.what; }

const BrokenStorm brokenStorms[] = {
    {"NoStormDll", NO_LIBRARY, NULL, true},
    {"StormDllThatIsNoLibrary", NOT_A_LIBRARY, NULL, true},
    {"StormDllWithoutCloseArchive252", COPIED_LIBRARY, "archive-tests\\lacks-252\\storm.dll", true},
    {"StormDllWithoutOrdinals265And253", COPIED_LIBRARY, "archive-tests\\lacks-265-253\\storm.dll", true},
    {"StormDllThatFailsEveryOpen", COPIED_LIBRARY, "reliability-doubles\\fails-open\\storm.dll", false},
};

class BrokenStormTest : public ::testing::TestWithParam<BrokenStorm> {};

TEST_P(BrokenStormTest, StartsSaysOnceWhatIsWrongShowsNothingAndEndsWithZero) {
    const BrokenStorm& broken = GetParam();
    testsupport::ScratchFolder folder("broken-storm");
    mpqwriter::Member readme;
    readme.name = "readme.txt";
    readme.data = mpqwriter::TestBytes(500, 1, true);
    const Bytes archive = mpqwriter::BuildArchive({readme}, mpqwriter::Options());
    ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("dezazov.mpq"), archive));
    ASSERT_TRUE(reliability::WriteTextFile(folder.File("ve_rure.txt"), "readme.txt\r\n"));
    const std::string program = folder.File("Lindrel.exe");
    ASSERT_TRUE(CopyFileA((testsupport::ProgramFolder() + "\\Lindrel.exe").c_str(), program.c_str(), FALSE));
    if (broken.kind == NOT_A_LIBRARY) {
        ASSERT_TRUE(reliability::WriteTextFile(folder.File("storm.dll"), "MZ this is not a library"));
    }
    if (broken.kind == COPIED_LIBRARY) {
        const std::string from = testsupport::ProgramFolder() + "\\" + broken.copied;
        ASSERT_TRUE(CopyFileA(from.c_str(), folder.File("storm.dll").c_str(), FALSE)) << from;
    }

    LindrelProcess lindrel;
    ASSERT_TRUE(lindrel.Start(program, folder.Path().c_str()));
    HWND mainWindow = lindrel.WaitForWindow("Lindrel", "Lindrel", kWaitMs);
    ASSERT_TRUE(mainWindow != NULL) << "no main window";
    if (broken.told) {
        HWND box = lindrel.WaitForWindow("#32770", NULL, kWaitMs);
        ASSERT_TRUE(box != NULL) << "nothing was said";
        EXPECT_NE(BoxText(box).find("storm.dll"), std::string::npos) << BoxText(box);
        EXPECT_EQ(BoxesOver(lindrel, kQuietMs), 1) << "said more than once";
        EXPECT_EQ(ListRows(mainWindow), 0);
        HWND ok = GetDlgItem(box, IDOK);
        ASSERT_TRUE(ok != NULL);
        SendMessageA(ok, BM_CLICK, 0, 0);
        for (DWORD waited = 0; waited < kWaitMs && IsWindow(box); waited += kPollMs) Sleep(kPollMs);
        EXPECT_FALSE(IsWindow(box));
    } else {
        DWORD_PTR ignored;
        SendMessageTimeoutA(mainWindow, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &ignored);
        Bytes asked;
        ASSERT_TRUE(testsupport::ReadFileBytes(folder.File("failing-storm.log"), &asked));
        EXPECT_EQ(std::string(asked.begin(), asked.end()), "dezazov.mpq\r\n");
    }
    EXPECT_EQ(BoxesOver(lindrel, kQuietMs), 0) << "a box is up";
    EXPECT_EQ(ListRows(mainWindow), 0);

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(lindrel.WaitForExit(kWaitMs), 0u);
    Bytes after;
    ASSERT_TRUE(testsupport::ReadFileBytes(folder.File("dezazov.mpq"), &after));
    EXPECT_TRUE(after == archive) << "the archive file changed";
}

INSTANTIATE_TEST_SUITE_P(Libraries, BrokenStormTest, ::testing::ValuesIn(brokenStorms),
                         [](const ::testing::TestParamInfo<BrokenStorm>& info) { return info.param.what; });

}  // namespace
