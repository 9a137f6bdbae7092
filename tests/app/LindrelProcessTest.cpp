// The real Lindrel.exe in processes of its own: started in a folder with an
// archive and list from our writer, found by its title, read across the
// process boundary, pictured, and ended through its menu or by closing; and
// started without a usable storm.dll, where it says so once.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/ScreenPicture.h"
#include "app/resource.h"
#include "tests/ui/UiTestSupport.h"

namespace {

const DWORD WAIT_MS = 30000;
const DWORD POLL_MS = 50;

std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    std::string folder = path;
    return folder.substr(0, folder.rfind('\\'));
}

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

struct WindowQuery {
    DWORD processId;
    const char* className;
    const char* title;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM queryAddress) {
    WindowQuery* query = reinterpret_cast<WindowQuery*>(queryAddress);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == query->processId && IsWindowVisible(window) && ClassOf(window) == query->className &&
        (!query->title || TextOf(window) == query->title)) {
        query->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the process, or null.
HWND FindProcessWindow(DWORD processId, const char* className, const char* title) {
    WindowQuery query = {processId, className, title, NULL};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

class LindrelProcess {
public:
    LindrelProcess() { ZeroMemory(&process, sizeof process); }
    ~LindrelProcess() {
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process.hProcess, 1);
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }

    bool Start(const std::string& program, const std::string& folder) {
        STARTUPINFOA startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        return CreateProcessA(program.c_str(), NULL, NULL, NULL, FALSE, 0, NULL, folder.c_str(),
                              &startup, &process) != FALSE;
    }

    HWND WaitForWindow(const char* className, const char* title) {
        for (DWORD waited = 0; waited < WAIT_MS; waited += POLL_MS) {
            HWND window = FindProcessWindow(process.dwProcessId, className, title);
            if (window) {
                return window;
            }
            if (WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_OBJECT_0) {
                return NULL;
            }
        }
        return NULL;
    }

    // The exit code, or STILL_ACTIVE when it did not end in time.
    DWORD WaitForExit() {
        WaitForSingleObject(process.hProcess, WAIT_MS);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }

    DWORD Id() const { return process.dwProcessId; }

private:
    PROCESS_INFORMATION process;
};

size_t SaveWindowPicture(HWND window, const std::string& path) {
    RECT frame;
    GetWindowRect(window, &frame);
    return SaveScreenPicture(frame, path.c_str());
}

int ListRows(HWND mainWindow) {
    HWND list = FindWindowExA(mainWindow, NULL, "SysListView32", NULL);
    if (!list) {
        return -1;
    }
    // Needs no shared memory, so it works across processes.
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

class LindrelProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<mpqwriter::Member> members = {
            uitest::MemberOf("readme.txt", 120, 1),
            uitest::MemberOf("units\\terran\\tank.pcx", 4000, 2),
            uitest::MemberOf("sound\\zerg\\hiss.wav", 900, 3),
            uitest::MemberOf("scripts\\empty.ai", 0, 4),
        };
        members[1].packing = mpqwriter::Packing::Zlib;
        members[2].encrypted = true;
        ASSERT_TRUE(uitest::WriteArchive(folder.File("dezazov.mpq"), members));
        ASSERT_TRUE(uitest::WriteListFile(folder.File("ve_rure.txt"),
                                          {"readme.txt", "units\\terran\\tank.pcx", "missing.txt",
                                           "sound\\zerg\\hiss.wav", "scripts\\empty.ai"}));
    }

    uitest::ScratchFolder folder;
};

TEST_F(LindrelProcessTest, ShowsTheArchiveAndEndsThroughItsMenu) {
    LindrelProcess lindrel;
    ASSERT_TRUE(lindrel.Start(ProgramFolder() + "\\Lindrel.exe", folder.Path()));
    HWND mainWindow = lindrel.WaitForWindow("Lindrel", "Lindrel");
    ASSERT_NE(static_cast<HWND>(NULL), mainWindow);

    RECT frame;
    GetWindowRect(mainWindow, &frame);
    EXPECT_EQ(600, frame.right - frame.left);
    EXPECT_EQ(400, frame.bottom - frame.top);
    EXPECT_EQ(4, ListRows(mainWindow));
    EXPECT_EQ(static_cast<HWND>(NULL), FindProcessWindow(lindrel.Id(), "#32770", NULL));

    // Once the program has nothing left to do, its window is painted.
    size_t colours = 0;
    for (DWORD waited = 0; waited < WAIT_MS && colours < 4; waited += 200) {
        DWORD_PTR ignored;
        SendMessageTimeoutA(mainWindow, WM_NULL, 0, 0, SMTO_NORMAL, WAIT_MS, &ignored);
        Sleep(200);
        colours = SaveWindowPicture(mainWindow, ProgramFolder() + "\\lindrel-window.bmp");
    }
    EXPECT_GE(colours, 4u) << "the window shows next to nothing";

    PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    EXPECT_EQ(0u, lindrel.WaitForExit());
}

TEST_F(LindrelProcessTest, EndsWithCodeZeroWhenClosed) {
    LindrelProcess lindrel;
    ASSERT_TRUE(lindrel.Start(ProgramFolder() + "\\Lindrel.exe", folder.Path()));
    HWND mainWindow = lindrel.WaitForWindow("Lindrel", "Lindrel");
    ASSERT_NE(static_cast<HWND>(NULL), mainWindow);
    EXPECT_EQ(4, ListRows(mainWindow));

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, lindrel.WaitForExit());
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
        ASSERT_TRUE(lindrel.Start(program, folder.Path()));
        HWND box = lindrel.WaitForWindow("#32770", NULL);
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
        EXPECT_EQ(0u, lindrel.WaitForExit());
    }
}

}  // namespace
