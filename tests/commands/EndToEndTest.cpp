// The real Lindrel.exe, run in a folder of its own: all rows selected, Extract
// chosen from its menu, and every written file compared with the member our
// writer put into the archive.
#include "CommandsFixture.h"

#include "tools/LindrelProcess.h"

namespace {

using mpqwriter::Member;
using mpqwriter::Packing;

const int FILE_LIST_ID = 1001;

// Lindrel.exe as a child process whose current directory is `folder`.
class RunningLindrel {
public:
    explicit RunningLindrel(const std::string& folder)
    {
        started = lindrel.Start(ProgramFolder() + "\\Lindrel.exe", folder.c_str());
        if (!started)
            return;
        WaitForInputIdle(lindrel.Handle(), 10000);
        mainWindow = lindrel.WaitForWindow("Lindrel", NULL, 10000);
        list = mainWindow ? GetDlgItem(mainWindow, FILE_LIST_ID) : NULL;
    }

    // Selects every row through the control's own request, made in the
    // other process's memory.
    bool SelectAll()
    {
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        const HANDLE process = lindrel.Handle();
        void* remote = VirtualAllocEx(process, NULL, sizeof state, MEM_COMMIT, PAGE_READWRITE);
        if (!remote)
            return false;
        SIZE_T written = 0;
        const bool ok = WriteProcessMemory(process, remote, &state, sizeof state, &written) &&
                        SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(remote));
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        return ok;
    }

    // Closes the window and gives the exit code, or -1 when it did not end.
    int CloseAndWait()
    {
        PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        const DWORD code = lindrel.WaitForExit(20000);
        return code == STILL_ACTIVE ? -1 : int(code);
    }

    LindrelProcess lindrel;
    bool started = false;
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
    ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("dezazov.mpq"), archive));
    std::string listText;
    for (const Member& member : members)
        listText += member.name + "\r\n";
    ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("ve_rure.txt"), Bytes(listText.begin(), listText.end())));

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
        EXPECT_TRUE(ReadFileBytes(folder.File(bare), &written)) << bare << " was not written";
        EXPECT_TRUE(written == member.data) << bare << " differs from the member";
    }
    EXPECT_FALSE(FileExists(folder.File("gfx")));
    Bytes after;
    ASSERT_TRUE(ReadFileBytes(folder.File("dezazov.mpq"), &after));
    EXPECT_TRUE(after == archive);
}

}  // namespace
