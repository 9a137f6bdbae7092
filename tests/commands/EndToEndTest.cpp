// The real Lindrel.exe, run in a folder of its own: all rows selected, Extract
// chosen from its menu, and every written file compared with the member our
// writer put into the archive; the open dialogs browsed and cancelled or
// confirmed, a list with a zero byte in a line, and Exit or a close reaching
// the window while a dialog or a box is up; and the program driven from the
// keyboard alone, with the list taking the keys at start and after every
// dialog.
#include "CommandsFixture.h"
#include "RunningLindrel.h"
#include "tests/support/win32/ModalCommands.h"
#include "tests/support/win32/ModalWatch.h"
#include "tests/support/win32/OpenDialogHook.h"

#include "app/resource.h"
#include "tools/LindrelProcess.h"

#include <algorithm>
#include <functional>

namespace {

using mpqwriter::Member;
using mpqwriter::Packing;

std::string BareNameOf(const Member& member)
{
    return member.name.substr(member.name.find_last_of('\\') + 1);
}

// A list file naming every member, one a line.
std::string ListOf(const std::vector<Member>& members)
{
    std::string text;
    for (const Member& member : members)
        text += member.name + "\r\n";
    return text;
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
    const Bytes archive = mpqwriter::BuildArchive(members, mpqwriter::Options());
    ASSERT_FALSE(archive.empty());
    ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("dezazov.mpq"), archive));
    const std::string listText = ListOf(members);
    ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("ve_rure.txt"), Bytes(listText.begin(), listText.end())));

    RunningLindrel lindrel(folder.Path());
    ASSERT_TRUE(lindrel.started) << "no Lindrel.exe in " << ProgramFolder();
    ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
    ASSERT_TRUE(lindrel.list != NULL);
    ASSERT_EQ(SendMessageA(lindrel.list, LVM_GETITEMCOUNT, 0, 0), LRESULT(members.size()));
    ASSERT_TRUE(lindrel.SelectAll());
    ASSERT_EQ(SendMessageA(lindrel.list, LVM_GETSELECTEDCOUNT, 0, 0), LRESULT(members.size()));

    ASSERT_TRUE(lindrel.ChooseExtract());
    EXPECT_EQ(lindrel.CloseAndWait(), 0);

    ExpectEveryMemberWritten(folder, members);
    EXPECT_FALSE(FileExists(folder.File("gfx")));
    Bytes after;
    ASSERT_TRUE(ReadFileBytes(folder.File("dezazov.mpq"), &after));
    EXPECT_TRUE(after == archive);
}

// Writes the archive and the list file (the list's bytes as given) into
// `folder`.
void WriteArchiveAndList(const std::string& folder, const std::string& archiveName,
                         const std::vector<Member>& members, const std::string& listName,
                         const std::string& listBytes)
{
    ASSERT_TRUE(mpqwriter::WriteFileBytes(folder + "\\" + archiveName,
                                          mpqwriter::BuildArchive(members, mpqwriter::Options())));
    ASSERT_TRUE(mpqwriter::WriteFileBytes(folder + "\\" + listName,
                                          Bytes(listBytes.begin(), listBytes.end())));
}

// Browsing into another folder in Open Archive and pressing Cancel leaves
// Extract writing into the folder Lindrel started in.
TEST(EndToEnd, CancelAfterBrowsingLeavesExtractInTheStartFolder)
{
    ScratchFolder folder("end-to-end-cancel");
    const std::vector<Member> members = {MakeMember("a.txt", mpqwriter::TestBytes(300, 1, false)),
                                         MakeMember("b\\b.txt", mpqwriter::TestBytes(200, 2, true))};
    WriteArchiveAndList(folder.Path(), "dezazov.mpq", members, "ve_rure.txt", "a.txt\r\nb\\b.txt\r\n");
    const std::string sub = folder.File("sub");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), NULL));

    RunningLindrel lindrel(folder.Path());
    ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
    ASSERT_EQ(ListRows(lindrel.mainWindow), 2);
    ASSERT_TRUE(lindrel.ChooseFromFileMenu(IDM_OPEN_ARCHIVE, [&](HWND dialog) {
        testsupport::BrowseTo(dialog, sub);
        testsupport::CancelDialog(dialog);
    }));
    EXPECT_EQ(ListRows(lindrel.mainWindow), 2);

    ASSERT_TRUE(lindrel.SelectAll());
    ASSERT_TRUE(lindrel.ChooseExtract());
    EXPECT_EQ(lindrel.CloseAndWait(), 0);
    Bytes written;
    EXPECT_TRUE(ReadFileBytes(folder.File("a.txt"), &written) && written == members[0].data);
    EXPECT_TRUE(ReadFileBytes(folder.File("b.txt"), &written) && written == members[1].data);
    EXPECT_FALSE(FileExists(sub + "\\a.txt")) << "Extract wrote into the folder browsed to";
    EXPECT_FALSE(FileExists(sub + "\\b.txt"));
}

// Open List of a list reached by browsing into a subfolder, which holds an
// archive of the same name, keeps showing the start folder's archive: the
// members of it that the list names.
TEST(EndToEnd, OpenListFromASubfolderKeepsTheStartArchive)
{
    ScratchFolder folder("end-to-end-list");
    WriteArchiveAndList(folder.Path(), "dezazov.mpq",
                        {MakeMember("a.txt", Bytes(10, 'a')), MakeMember("b.txt", Bytes(20, 'b'))},
                        "ve_rure.txt", "a.txt\r\n");
    const std::string sub = folder.File("sub");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), NULL));
    WriteArchiveAndList(sub, "dezazov.mpq", {MakeMember("c.txt", Bytes(30, 'c'))}, "names.txt",
                        "a.txt\r\nb.txt\r\nc.txt\r\n");

    RunningLindrel lindrel(folder.Path());
    ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
    ASSERT_EQ(ListRows(lindrel.mainWindow), 1);
    ASSERT_TRUE(lindrel.ChooseFromFileMenu(
        IDM_OPEN_LIST, [&](HWND dialog) { testsupport::ConfirmFile(dialog, sub + "\\names.txt"); }));
    // a.txt and b.txt from the start folder; the subfolder's archive would
    // give the one row c.txt.
    EXPECT_EQ(lindrel.WaitForRows(2), 2);
    EXPECT_EQ(lindrel.CloseAndWait(), 0);
}

// The folder's names with the members' bare names added, as they stand
// once Extract has written them there, sorted.
std::vector<std::string> NamesAfterExtract(const std::string& folder, const std::vector<Member>& members)
{
    std::vector<std::string> names = NamesIn(folder);
    for (const Member& member : members)
        names.push_back(BareNameOf(member));
    std::sort(names.begin(), names.end());
    return names;
}

// Selects every row and extracts it; true once `folder` holds `names`. A
// dialog that comes up instead (the prompt over a name that is taken) fails
// the test and is cancelled.
bool ExtractAllUntil(RunningLindrel& lindrel, const std::string& folder, const std::vector<std::string>& names)
{
    if (!lindrel.SelectAll() || !lindrel.ChooseExtract())
        return false;
    return WaitUntil(
        [&] {
            if (HWND prompt = FindProcessWindow(lindrel.lindrel.Id(), "#32770", NULL)) {
                ADD_FAILURE() << "Extract asked about a name that is taken: it wrote elsewhere";
                testsupport::CancelDialog(prompt);
                return true;
            }
            return NamesIn(folder) == names;
        },
        20000);
}

// In either open dialog, the user browses into one folder, then types the
// full path of a file in another and presses OK: Extract writes every row
// into the chosen file's folder, and nothing into the folder browsed to or
// the start folder.
TEST(EndToEnd, ExtractWritesIntoTheFolderOfTheFileChosen)
{
    const Member tank = MakeMember("gfx\\tank.pcx", mpqwriter::TestBytes(3000, 1, false));
    const Member readme = MakeMember("readme.txt", mpqwriter::TestBytes(700, 2, true), Packing::Zlib);
    const Member hiss = MakeMember("sound\\hiss.wav", mpqwriter::TestBytes(900, 3, true));
    // The start folder shows tank.pcx and readme.txt; the chosen folder's
    // archive holds hiss.wav too, and its list names readme.txt alone.
    struct Case {
        const char* what;
        WORD command;
        const char* chosenName;
        std::vector<Member> shown;  // the rows after the refill
    };
    const Case cases[] = {
        {"Open Archive", IDM_OPEN_ARCHIVE, "other.mpq", {tank, readme, hiss}},
        {"Open List", IDM_OPEN_LIST, "names.txt", {readme}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder("end-to-end-chosen");
        WriteArchiveAndList(folder.Path(), "dezazov.mpq", {tank, readme}, "ve_rure.txt",
                            ListOf({tank, readme, hiss}));
        const std::string browsed = folder.File("browsed");
        const std::string chosen = folder.File("chosen");
        ASSERT_TRUE(CreateDirectoryA(browsed.c_str(), NULL));
        ASSERT_TRUE(CreateDirectoryA(chosen.c_str(), NULL));
        WriteArchiveAndList(chosen, "other.mpq", {tank, readme, hiss}, "names.txt", ListOf({readme}));
        const std::vector<std::string> chosenAfter = NamesAfterExtract(chosen, c.shown);
        const std::vector<std::string> startBefore = NamesIn(folder.Path());

        RunningLindrel lindrel(folder.Path());
        ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
        ASSERT_EQ(ListRows(lindrel.mainWindow), 2);
        ASSERT_TRUE(lindrel.ChooseFromFileMenu(c.command, [&](HWND dialog) {
            testsupport::BrowseTo(dialog, browsed);
            testsupport::ConfirmTyped(dialog, chosen + "\\" + c.chosenName);
        }));
        ASSERT_EQ(lindrel.WaitForRows(int(c.shown.size())), int(c.shown.size()));

        EXPECT_TRUE(ExtractAllUntil(lindrel, chosen, chosenAfter));
        EXPECT_EQ(lindrel.CloseAndWait(), 0);
        EXPECT_EQ(NamesIn(chosen), chosenAfter);
        for (const Member& member : c.shown) {
            Bytes written;
            EXPECT_TRUE(ReadFileBytes(chosen + "\\" + BareNameOf(member), &written) && written == member.data)
                << BareNameOf(member);
        }
        EXPECT_TRUE(NamesIn(browsed).empty()) << "Extract wrote into the folder browsed to";
        EXPECT_EQ(NamesIn(folder.Path()), startBefore);
    }
}

// The folder that the open dialog keeps as Lindrel.exe's last visited one
// in the prefix (its ComDlg32 LastVisitedMRU: per program, the name and a
// folder in UTF-16); empty when there is none.
std::string LastVisitedFolder()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER,
                      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\LastVisitedMRU", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    std::string folder;
    for (DWORD index = 0; folder.empty(); ++index) {
        char name[64];
        DWORD nameSize = sizeof name;
        WCHAR data[1024] = {};
        DWORD dataSize = sizeof data - sizeof(WCHAR);
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &nameSize, NULL, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
            ERROR_SUCCESS)
            break;
        if (type != REG_BINARY || lstrcmpiW(data, L"Lindrel.exe") != 0)
            continue;
        const WCHAR* path = data + lstrlenW(data) + 1;
        char narrow[MAX_PATH] = "";
        WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof narrow, NULL, NULL);
        folder = narrow;
    }
    RegCloseKey(key);
    return folder;
}

// A second run: the open dialog comes up in the folder the first run chose
// its list in, where that run's Extract wrote. The user types the full path
// of a list in another folder: Extract writes there, asks about none of the
// old folder's files and adds nothing to it.
TEST(EndToEnd, ExtractAfterADialogThatOpensWhereTheLastRunChoseWritesIntoTheChosenFolder)
{
    const std::vector<Member> members = {
        MakeMember("gfx\\tank.pcx", mpqwriter::TestBytes(3000, 1, false)),
        MakeMember("readme.txt", mpqwriter::TestBytes(700, 2, true), Packing::Zlib),
    };
    ScratchFolder folder("end-to-end-last-visited");
    WriteArchiveAndList(folder.Path(), "dezazov.mpq", members, "ve_rure.txt", "readme.txt\r\n");
    const std::string earlier = folder.File("earlier");
    const std::string chosen = folder.File("chosen");
    const std::string listText = ListOf(members);
    for (const std::string& listFolder : {earlier, chosen}) {
        ASSERT_TRUE(CreateDirectoryA(listFolder.c_str(), NULL));
        ASSERT_TRUE(mpqwriter::WriteFileBytes(listFolder + "\\names.txt", Bytes(listText.begin(), listText.end())));
    }

    {
        SCOPED_TRACE("the first run");
        const std::vector<std::string> earlierAfter = NamesAfterExtract(earlier, members);
        RunningLindrel lindrel(folder.Path());
        ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
        ASSERT_TRUE(lindrel.ChooseFromFileMenu(
            IDM_OPEN_LIST, [&](HWND dialog) { testsupport::ConfirmFile(dialog, earlier + "\\names.txt"); }));
        ASSERT_EQ(lindrel.WaitForRows(2), 2);
        EXPECT_TRUE(ExtractAllUntil(lindrel, earlier, earlierAfter));
        EXPECT_EQ(lindrel.CloseAndWait(), 0);
    }
    ASSERT_EQ(lstrcmpiA(LastVisitedFolder().c_str(), earlier.c_str()), 0)
        << "the dialog would not open in the first run's folder: " << LastVisitedFolder();

    SCOPED_TRACE("the second run");
    const std::vector<std::string> earlierBefore = NamesIn(earlier);
    const std::vector<std::string> chosenAfter = NamesAfterExtract(chosen, members);
    RunningLindrel lindrel(folder.Path());
    ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
    ASSERT_EQ(ListRows(lindrel.mainWindow), 1);
    // Not browsed: the dialog shows the first run's folder.
    ASSERT_TRUE(lindrel.ChooseFromFileMenu(
        IDM_OPEN_LIST, [&](HWND dialog) { testsupport::ConfirmTyped(dialog, chosen + "\\names.txt"); }));
    ASSERT_EQ(lindrel.WaitForRows(2), 2);
    EXPECT_TRUE(ExtractAllUntil(lindrel, chosen, chosenAfter));
    EXPECT_EQ(lindrel.CloseAndWait(), 0);
    EXPECT_EQ(NamesIn(chosen), chosenAfter);
    EXPECT_EQ(NamesIn(earlier), earlierBefore) << "Extract wrote into the first run's folder";
}

// The library would take the line only up to its zero byte, so the line
// lists nothing; the clean line behind it still does.
TEST(EndToEnd, ListLineWithAZeroByteListsNothing)
{
    ScratchFolder folder("end-to-end-zero");
    WriteArchiveAndList(folder.Path(), "dezazov.mpq",
                        {MakeMember("a.txt", Bytes(10, 'a')), MakeMember("b.txt", Bytes(20, 'b'))},
                        "ve_rure.txt", std::string("a.txt\0junk\r\nb.txt\r\n", 19));
    RunningLindrel lindrel(folder.Path());
    ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
    EXPECT_EQ(ListRows(lindrel.mainWindow), 1);
    EXPECT_EQ(lindrel.CloseAndWait(), 0);
}

// Exit or a close that reaches the main window while a command's modal
// window is up (sent by another program, as automation or a taskbar does)
// deletes the list and its context, and with Exit the window lives on with
// its modal window over it; that window is then answered OK. The command
// must end there, touching nothing that went, and the program ends with
// code 0 and writes nothing more.
TEST(EndToEnd, ExitOrCloseUnderAModalWindowEndsWithCodeZero)
{
    struct Ending {
        const char* what;
        UINT message;
        WPARAM wParam;
    };
    const Ending endings[] = {
        {"Exit", WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0)},
        {"a close", WM_CLOSE, 0},
    };
    ScratchFolder folder("end-to-end-close");
    // Rows, top down: first.txt, which is on disk, then second.txt.
    WriteArchiveAndList(folder.Path(), "dezazov.mpq",
                        {MakeMember("second.txt", Bytes(20, '2')), MakeMember("first.txt", Bytes(10, '1'))},
                        "ve_rure.txt", "second.txt\r\nfirst.txt\r\n");
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("first.txt"), old));

    for (const Ending& ending : endings) {
        for (const testsupport::ModalCommand& modal : testsupport::MODAL_COMMANDS) {
            SCOPED_TRACE(std::string(ending.what) + " under " + modal.what);
            RunningLindrel lindrel(folder.Path());
            ASSERT_TRUE(lindrel.mainWindow != NULL) << "Lindrel showed no main window";
            ASSERT_EQ(ListRows(lindrel.mainWindow), 2);
            HWND dialog = NULL;
            if (modal.command == IDM_EXTRACT) {
                ASSERT_TRUE(lindrel.SelectAll());
                ASSERT_TRUE(lindrel.ChooseExtract());
                dialog = lindrel.WaitForDialog();
            } else if (modal.chosen) {
                dialog = lindrel.ChooseFromFileMenu(modal.command);
            } else {
                PostMessageA(lindrel.mainWindow, WM_COMMAND, MAKEWPARAM(modal.command, 0), 0);
                dialog = lindrel.WaitForDialog();
            }
            ASSERT_TRUE(dialog != NULL) << "it did not come up";

            PostMessageA(lindrel.mainWindow, ending.message, ending.wParam, 0);
            if (modal.chosen)
                testsupport::ConfirmFile(dialog, folder.File(modal.chosen));
            else
                testsupport::ModalWatch::Press(dialog, IDOK);
            EXPECT_EQ(lindrel.WaitForExit(), 0);
            Bytes kept;
            EXPECT_TRUE(ReadFileBytes(folder.File("first.txt"), &kept) && kept == old);
            EXPECT_FALSE(FileExists(folder.File("second.txt"))) << "the walk went on";
        }
    }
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
    WriteArchiveAndList(folder.Path(), "dezazov.mpq", members, "ve_rure.txt", ListOf(members));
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
    ASSERT_EQ(ListRows(lindrel.mainWindow), count);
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
        HWND dialog = lindrel.WaitForDialog();
        if (!dialog) {
            ADD_FAILURE() << open << " showed nothing";
            return;
        }
        typeAt(dialog, close);
        EXPECT_TRUE(lindrel.WaitUntilNoDialog()) << close << " left it up";
    };

    EXPECT_TRUE(select("End", {count - 1})) << "End did not reach the list";
    EXPECT_TRUE(select("shift+Home", RowsFrom(0, count))) << "Shift+Home did not reach the list";
    typeAt(lindrel.mainWindow, "alt+e");
    EXPECT_TRUE(WaitUntil(written, 20000)) << "Alt+E did not extract every row";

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
