// The real Lindrel.exe, run in a folder of its own: all rows selected, Extract
// chosen from its menu, and every written file compared with the member our
// writer put into the archive.
#include "CommandsFixture.h"

namespace {

using mpqwriter::Member;
using mpqwriter::Packing;

const int FILE_LIST_ID = 1001;

struct FindMain {
    DWORD processId;
    HWND window;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM context)
{
    FindMain* find = reinterpret_cast<FindMain*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[32] = "";
    GetClassNameA(window, className, sizeof className);
    if (owner == find->processId && lstrcmpA(className, "Lindrel") == 0 && IsWindowVisible(window)) {
        find->window = window;
        return FALSE;
    }
    return TRUE;
}

// Lindrel.exe as a child process whose current directory is `folder`.
class RunningLindrel {
public:
    explicit RunningLindrel(const std::string& folder)
    {
        const std::string program = ProgramFolder() + "\\Lindrel.exe";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string commandLine = "\"" + program + "\"";
        started = CreateProcessA(program.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL,
                                 folder.c_str(), &startup, &process) != 0;
        if (!started)
            return;
        WaitForInputIdle(process.hProcess, 10000);
        FindMain find = {process.dwProcessId, NULL};
        for (int attempt = 0; attempt < 200 && !find.window; ++attempt) {
            EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&find));
            if (!find.window)
                Sleep(50);
        }
        mainWindow = find.window;
        list = mainWindow ? GetDlgItem(mainWindow, FILE_LIST_ID) : NULL;
    }

    ~RunningLindrel()
    {
        if (!started)
            return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 10000);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }

    // Selects every row through the control's own request, made in the
    // other process's memory.
    bool SelectAll()
    {
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        void* remote = VirtualAllocEx(process.hProcess, NULL, sizeof state, MEM_COMMIT, PAGE_READWRITE);
        if (!remote)
            return false;
        SIZE_T written = 0;
        const bool ok = WriteProcessMemory(process.hProcess, remote, &state, sizeof state, &written) &&
                        SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(remote));
        VirtualFreeEx(process.hProcess, remote, 0, MEM_RELEASE);
        return ok;
    }

    // Closes the window and gives the exit code, or -1 when it did not end.
    int CloseAndWait()
    {
        PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return int(code);
    }

    bool started = false;
    PROCESS_INFORMATION process = {};
    HWND mainWindow = NULL;
    HWND list = NULL;
};

TEST(EndToEnd, ExtractFromTheMenuWritesEverySelectedMember)
{
    ScratchFolder folder("end-to-end");
    Member encrypted = MakeMember("scripts\\secret.lua", mpqwriter::TestBytes(12000, 4, true),
                                  Packing::Zlib);
    encrypted.encrypted = true;
    const std::vector<Member> members = {
        MakeMember("gfx\\units\\tank.pcx", mpqwriter::TestBytes(9000, 1, false)),
        MakeMember("music\\theme.wav", mpqwriter::TestBytes(30000, 2, true), Packing::Zlib),
        MakeMember("readme.txt", mpqwriter::TestBytes(2500, 3, true), Packing::Implode),
        MakeMember("empty.dat", Bytes()),
        encrypted,
    };
    const Bytes archive = mpqwriter::BuildArchive(members, mpqwriter::Options());
    ASSERT_FALSE(archive.empty());
    ASSERT_TRUE(WriteDiskFile(folder / "dezazov.mpq", archive));
    std::string listText;
    for (const Member& member : members)
        listText += member.name + "\r\n";
    ASSERT_TRUE(WriteDiskFile(folder / "ve_rure.txt", Bytes(listText.begin(), listText.end())));

    RunningLindrel lindrel(folder.Path());
    ASSERT_TRUE(lindrel.started) << "no Lindrel.exe in " << ProgramFolder();
    ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
    ASSERT_TRUE(lindrel.list != NULL);
    ASSERT_EQ(SendMessageA(lindrel.list, LVM_GETITEMCOUNT, 0, 0), LRESULT(members.size()));
    ASSERT_TRUE(lindrel.SelectAll());
    ASSERT_EQ(SendMessageA(lindrel.list, LVM_GETSELECTEDCOUNT, 0, 0), LRESULT(members.size()));

    // Alt+E: the bar's "&Extract" item, chosen through the menu itself. The
    // close that follows is queued behind the command the menu posts.
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(lindrel.mainWindow, WM_SYSCOMMAND, SC_KEYMENU, 'e',
                                    SMTO_NORMAL, 10000, &answer));
    EXPECT_EQ(lindrel.CloseAndWait(), 0);

    for (const Member& member : members) {
        const std::string bare = member.name.substr(member.name.find_last_of('\\') + 1);
        Bytes written;
        EXPECT_TRUE(ReadWholeDiskFile(folder / bare, &written)) << bare << " was not written";
        EXPECT_TRUE(written == member.data) << bare << " differs from the member";
    }
    EXPECT_FALSE(FileExists(folder / "gfx"));
    Bytes after;
    ASSERT_TRUE(ReadWholeDiskFile(folder / "dezazov.mpq", &after));
    EXPECT_TRUE(after == archive);
}

}  // namespace
