// The real Lindrel.exe, copied into a folder of its own with a broken
// storm.dll or none beside it: it starts, says once what is wrong when the
// library cannot be bound (a box naming storm.dll, answered with OK), shows
// an empty list, ends with code 0 and leaves the archive as it was. A
// library that binds but fails every open is an archive that cannot be
// opened: no box, an empty list.
#include "tests/reliability/ReliabilitySupport.h"

#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace {

using reliability::Bytes;

const DWORD kWaitMs = 30000;
const DWORD kPollMs = 50;
// How long the test watches for a second box, or any box where none belongs.
const DWORD kQuietMs = 1500;

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct WindowQuery {
    DWORD processId;
    const char* className;
    HWND found;
    int count;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM queryAddress) {
    WindowQuery* query = reinterpret_cast<WindowQuery*>(queryAddress);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == query->processId && IsWindowVisible(window) && ClassOf(window) == query->className) {
        query->found = window;
        ++query->count;
    }
    return TRUE;
}

WindowQuery FindWindows(DWORD processId, const char* className) {
    WindowQuery query = {processId, className, NULL, 0};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&query));
    return query;
}

std::string BoxText(HWND box) {
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) != "Static") continue;
        char line[512] = "";
        GetWindowTextA(child, line, sizeof line);
        text += line;
    }
    return text;
}

class LindrelProcess {
public:
    LindrelProcess() { ZeroMemory(&process, sizeof process); }
    ~LindrelProcess() {
        if (!process.hProcess) return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    bool Start(const std::string& program, const std::string& folder) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        return CreateProcessA(program.c_str(), NULL, NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup,
                              &process) != FALSE;
    }
    HWND WaitForWindow(const char* className) {
        for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
            const WindowQuery query = FindWindows(process.dwProcessId, className);
            if (query.found) return query.found;
            if (WaitForSingleObject(process.hProcess, kPollMs) == WAIT_OBJECT_0) return NULL;
        }
        return NULL;
    }
    // The most boxes seen at once over a quiet while.
    int BoxesOver(DWORD ms) {
        int most = 0;
        for (DWORD waited = 0; waited < ms; waited += kPollMs) {
            const int now = FindWindows(process.dwProcessId, "#32770").count;
            most = now > most ? now : most;
            Sleep(kPollMs);
        }
        return most;
    }
    DWORD WaitForExit() {
        WaitForSingleObject(process.hProcess, kWaitMs);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
    DWORD Id() const { return process.dwProcessId; }

private:
    PROCESS_INFORMATION process;
};

int ListRows(HWND mainWindow) {
    HWND list = FindWindowExA(mainWindow, NULL, "SysListView32", NULL);
    return list ? int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : -1;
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
    reliability::ScratchFolder folder("broken-storm");
    mpqwriter::Member readme;
    readme.name = "readme.txt";
    readme.data = mpqwriter::TestBytes(500, 1, true);
    const Bytes archive = mpqwriter::BuildArchive({readme}, mpqwriter::Options());
    ASSERT_TRUE(reliability::WriteDiskFile(folder.File("dezazov.mpq"), archive));
    ASSERT_TRUE(reliability::WriteDiskFile(folder.File("ve_rure.txt"), std::string("readme.txt\r\n")));
    const std::string program = folder.File("Lindrel.exe");
    ASSERT_TRUE(CopyFileA((reliability::ProgramFolder() + "\\Lindrel.exe").c_str(), program.c_str(), FALSE));
    if (broken.kind == NOT_A_LIBRARY) {
        ASSERT_TRUE(reliability::WriteDiskFile(folder.File("storm.dll"), std::string("MZ this is not a library")));
    }
    if (broken.kind == COPIED_LIBRARY) {
        const std::string from = reliability::ProgramFolder() + "\\" + broken.copied;
        ASSERT_TRUE(CopyFileA(from.c_str(), folder.File("storm.dll").c_str(), FALSE)) << from;
    }

    LindrelProcess lindrel;
    ASSERT_TRUE(lindrel.Start(program, folder.Path()));
    HWND mainWindow = lindrel.WaitForWindow("Lindrel");
    ASSERT_TRUE(mainWindow != NULL) << "no main window";
    if (broken.told) {
        HWND box = lindrel.WaitForWindow("#32770");
        ASSERT_TRUE(box != NULL) << "nothing was said";
        EXPECT_NE(BoxText(box).find("storm.dll"), std::string::npos) << BoxText(box);
        EXPECT_EQ(lindrel.BoxesOver(kQuietMs), 1) << "said more than once";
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
        ASSERT_TRUE(reliability::ReadDiskFile(folder.File("failing-storm.log"), &asked));
        EXPECT_EQ(std::string(asked.begin(), asked.end()), "dezazov.mpq\r\n");
    }
    EXPECT_EQ(lindrel.BoxesOver(kQuietMs), 0) << "a box is up";
    EXPECT_EQ(ListRows(mainWindow), 0);

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(lindrel.WaitForExit(), 0u);
    Bytes after;
    ASSERT_TRUE(reliability::ReadDiskFile(folder.File("dezazov.mpq"), &after));
    EXPECT_TRUE(after == archive) << "the archive file changed";
}

INSTANTIATE_TEST_SUITE_P(Libraries, BrokenStormTest, ::testing::ValuesIn(brokenStorms),
                         [](const ::testing::TestParamInfo<BrokenStorm>& info) { return info.param.what; });

}  // namespace
