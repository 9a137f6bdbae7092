// The real Lindrel.exe, run in a folder of its own: all rows selected, Extract
// chosen from its menu, and every written file compared with the member our
// writer put into the archive; and the same driven from the keyboard alone,
// with the list taking the keys at start and after every dialog.
#include "CommandsFixture.h"

#include "tools/LindrelProcess.h"

#include <functional>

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

    // The selected rows, top to bottom, asked for across the process
    // boundary (the request carries no pointer).
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (int row = -1;;) {
            row = int(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(row), MAKELPARAM(LVNI_SELECTED, 0)));
            if (row == -1)
                return rows;
            rows.push_back(row);
        }
    }

    // A dialog or message box of the program, or null.
    HWND Dialog() const { return FindProcessWindow(lindrel.Id(), "#32770", NULL); }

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

std::string BareNameOf(const Member& member)
{
    return member.name.substr(member.name.find_last_of('\\') + 1);
}

// The archive as dezazov.mpq and a list ve_rure.txt naming every member.
Bytes WriteDefaultFiles(const ScratchFolder& folder, const std::vector<Member>& members)
{
    const Bytes archive = mpqwriter::BuildArchive(members, mpqwriter::Options());
    EXPECT_FALSE(archive.empty());
    EXPECT_TRUE(mpqwriter::WriteFileBytes(folder.File("dezazov.mpq"), archive));
    std::string listText;
    for (const Member& member : members)
        listText += member.name + "\r\n";
    EXPECT_TRUE(mpqwriter::WriteFileBytes(folder.File("ve_rure.txt"), Bytes(listText.begin(), listText.end())));
    return archive;
}

// Every member written into the folder under its bare name, byte for byte.
void ExpectEveryMemberWritten(const ScratchFolder& folder, const std::vector<Member>& members)
{
    for (const Member& member : members) {
        const std::string bare = BareNameOf(member);
        Bytes written;
        EXPECT_TRUE(ReadFileBytes(folder.File(bare), &written)) << bare << " was not written";
        EXPECT_TRUE(written == member.data) << bare << " differs from the member";
    }
}

// Polls until `done` holds or `waitMs` pass; true when it held.
bool WaitUntil(const std::function<bool()>& done, DWORD waitMs = 20000)
{
    for (DWORD waited = 0; waited < waitMs; waited += 50) {
        if (done())
            return true;
        Sleep(50);
    }
    return done();
}

std::vector<int> RowsFrom(int first, int count)
{
    std::vector<int> rows;
    for (int row = first; row < first + count; ++row)
        rows.push_back(row);
    return rows;
}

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
    const Bytes archive = WriteDefaultFiles(folder, members);
    ASSERT_FALSE(HasFailure());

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

    ExpectEveryMemberWritten(folder, members);
    EXPECT_FALSE(FileExists(folder.File("gfx")));
    Bytes after;
    ASSERT_TRUE(ReadFileBytes(folder.File("dezazov.mpq"), &after));
    EXPECT_TRUE(after == archive);
}

// Started as a user starts it and never clicked: the keys typed at its
// window reach the list at once (End, then Shift+Home selects every row),
// Alt+E extracts them all, and after the Version box, the open dialog and
// the existing-file prompt the list has the keys again.
TEST(EndToEnd, TheListTakesTheKeysAtStartAndAfterEveryDialog)
{
    ScratchFolder folder("keyboard");
    const std::vector<Member> members = {
        MakeMember("gfx\\units\\tank.pcx", mpqwriter::TestBytes(9000, 1, false)),
        MakeMember("music\\theme.wav", mpqwriter::TestBytes(30000, 2, true), Packing::Zlib),
        MakeMember("readme.txt", mpqwriter::TestBytes(2500, 3, true), Packing::Implode),
        MakeMember("empty.dat", Bytes()),
    };
    const int count = int(members.size());
    WriteDefaultFiles(folder, members);
    ASSERT_FALSE(HasFailure());
    auto written = [&] {
        for (const Member& member : members) {
            if (!FileExists(folder.File(BareNameOf(member))))
                return false;
        }
        return true;
    };

    RunningLindrel lindrel(folder.Path());
    ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
    ASSERT_EQ(SendMessageA(lindrel.list, LVM_GETITEMCOUNT, 0, 0), LRESULT(count));
    ASSERT_TRUE(lindrel.SelectedRows().empty());
    auto typeAt = [&](HWND window, const char* keys) {
        EXPECT_TRUE(TypeKeys(window, keys)) << "xdotool could not be run (tools/setup.sh installs it)";
    };
    // Keys whose second press changes nothing, typed until the list shows
    // their selection: without a window manager, the X focus may still be
    // settling just after a dialog went, and the first keys get lost there.
    // Without the list's focus no press ever selects anything.
    auto select = [&](const char* keys, const std::vector<int>& rows) {
        for (int tries = 0; tries < 5; ++tries) {
            typeAt(lindrel.mainWindow, keys);
            if (WaitUntil([&] { return lindrel.SelectedRows() == rows; }, 3000))
                return true;
        }
        return false;
    };
    auto dialogComesAndGoes = [&](const char* open, const char* close) {
        typeAt(lindrel.mainWindow, open);
        HWND dialog = NULL;
        if (!WaitUntil([&] { return (dialog = lindrel.Dialog()) != NULL; })) {
            ADD_FAILURE() << open << " showed nothing";
            return;
        }
        typeAt(dialog, close);
        EXPECT_TRUE(WaitUntil([&] { return lindrel.Dialog() == NULL; })) << close << " left it up";
    };

    EXPECT_TRUE(select("End", {count - 1})) << "End did not reach the list";
    EXPECT_TRUE(select("shift+Home", RowsFrom(0, count))) << "Shift+Home did not reach the list";
    typeAt(lindrel.mainWindow, "alt+e");
    EXPECT_TRUE(WaitUntil(written)) << "Alt+E did not extract every row";

    // Each key moves the focus row, since this list control does nothing
    // for a key that would leave it where it is.
    dialogComesAndGoes("alt+v", "Return");
    EXPECT_TRUE(select("End", {count - 1})) << "the keys did not come back to the list after the Version box";

    dialogComesAndGoes("alt+f o", "Escape");
    EXPECT_TRUE(select("Home", {0})) << "the keys did not come back after the open dialog";

    // The first row's file is there now: Alt+E asks, OK goes on.
    dialogComesAndGoes("alt+e", "Return");
    EXPECT_TRUE(select("shift+End", RowsFrom(0, count))) << "the keys did not come back after the prompt";

    EXPECT_EQ(lindrel.CloseAndWait(), 0);
    ExpectEveryMemberWritten(folder, members);
}

}  // namespace
