// Open Archive and Open List through the real open dialog, found and driven
// from the dialog's own modal loop: what the dialog is asked for, what it
// offers, and how the list is refilled on a confirm and kept on a cancel.
#include "CommandsFixture.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/win32/ModalWatch.h"
#include "tests/support/win32/OpenDialogHook.h"

#include "archive/ArchiveContext.h"
#include "tests/support/CursorWatch.h"

#include <dlgs.h>

#include <set>

namespace {

using mpqwriter::Member;

// The filter blocks as the dialog must get them, through their double zero.
const char archiveFilter[] =
    "All Archives (.mpq;.scm;.snp;.exe)\0*.mpq;*.scm;*.snp;*.exe\0All Files (*.*)\0*.*\0";
const char listFilter[] = "Data Txt (.txt)\0*.txt\0All Files (*.*)\0*.*\0";
const std::string archiveFilterBlock(archiveFilter, sizeof archiveFilter);
const std::string listFilterBlock(listFilter, sizeof listFilter);

// What a handler saw of the open dialog before it answered.
struct DialogView {
    std::vector<std::string> types;
    int selectedType = -1;
    std::vector<std::string> firstTypeFiles;
    std::vector<std::string> secondTypeFiles;
    bool readOnlyShown = true;
};

class ChooseFileTest : public CommandsFixture {
protected:
    // Runs the command; the open dialog is looked at and then confirmed with
    // `path`, or cancelled when `path` is empty. Any other dialog is
    // cancelled and kept in `dialogs`.
    void Choose(void (FileListView::*command)(), const std::string& path)
    {
        testsupport::OpenDialogHook probe;
        int openDialogs = 0;
        HWND openDialog = NULL;
        testsupport::ModalWatch responder([&](HWND dialog, const testsupport::SeenDialog& seen) {
            // Anything else (the dialog's own complaint about a name) ends
            // the command, so that a failing test does not hang.
            if (GetDlgItem(dialog, cmb1) == NULL || openDialogs > 0) {
                testsupport::CancelDialog(dialog);
                if (openDialog)
                    testsupport::CancelDialog(openDialog);
                return;
            }
            openDialog = dialog;
            ++openDialogs;
            opened = seen;
            view = DialogView();
            view.types = testsupport::OfferedTypes(dialog);
            view.selectedType = testsupport::SelectedType(dialog);
            view.readOnlyShown = testsupport::ReadOnlyBoxShown(dialog);
            // The dialog opens where the system likes; the test's files are here.
            testsupport::BrowseTo(dialog, scratch);
            view.firstTypeFiles = testsupport::ShownFiles(dialog);
            testsupport::SelectType(dialog, 1);
            view.secondTypeFiles = testsupport::ShownFiles(dialog);
            testsupport::SelectType(dialog, 0);
            if (path.empty())
                testsupport::CancelDialog(dialog);
            else
                testsupport::ConfirmFile(dialog, path);
        });
        (fileList->*command)();
        requests = probe.Requests();
        dialogs = responder.Seen();
        ASSERT_EQ(openDialogs, 1) << "no open dialog came up";
    }

    // The default archive of three members and its list.
    void OpenThreeMembers()
    {
        WriteDefaultArchive({MakeMember("a\\one.txt", Bytes(30, '1')),
                             MakeMember("two.dat", Bytes(10, '2')),
                             MakeMember("b\\three.bin", Bytes(20, '3'))});
        OpenFileList();
        ASSERT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"three.bin", "two.dat", "one.txt"}));
    }

    std::vector<testsupport::OpenDialogRequest> requests;
    std::vector<testsupport::SeenDialog> dialogs;
    testsupport::SeenDialog opened;
    DialogView view;
};

void ExpectRequest(const testsupport::OpenDialogRequest& request, const std::string& filterBlock, HWND owner)
{
    const OPENFILENAMEA& f = request.fields;
    EXPECT_EQ(f.lStructSize, 76u);
    EXPECT_EQ(f.hwndOwner, owner);
    EXPECT_EQ(f.hInstance, HINSTANCE(NULL));
    EXPECT_EQ(request.filterBlock, filterBlock);
    EXPECT_EQ(f.lpstrCustomFilter, nullptr);
    EXPECT_EQ(f.nMaxCustFilter, 0u);
    EXPECT_EQ(f.nFilterIndex, 1u);
    EXPECT_NE(f.lpstrFile, nullptr);
    EXPECT_EQ(request.fileAtCall, '\0');
    EXPECT_EQ(f.nMaxFile, 300u);
    EXPECT_EQ(f.lpstrFileTitle, nullptr);
    EXPECT_EQ(f.nMaxFileTitle, 0u);
    EXPECT_EQ(f.lpstrInitialDir, nullptr);
    EXPECT_EQ(f.lpstrTitle, nullptr);
    EXPECT_EQ(f.Flags, DWORD(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST));
    EXPECT_EQ(f.nFileOffset, 0);
    EXPECT_EQ(f.nFileExtension, 0);
    EXPECT_EQ(f.lpstrDefExt, nullptr);
    EXPECT_EQ(f.lCustData, 0);
    EXPECT_EQ(f.lpfnHook, nullptr);
    EXPECT_EQ(f.lpTemplateName, nullptr);
}

// The dialog is asked for as the command gives it, is owned by the main
// window, which it disables, and offers the archive types first.
TEST_F(ChooseFileTest, ArchiveDialogOffersArchivesThenAllFiles)
{
    OpenThreeMembers();
    for (const char* name : {"b.scm", "c.snp", "d.exe", "e.txt", "f.dat", "G.MPQ", "noext"})
        ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\" + name, Bytes(3, 'x')));
    Choose(&FileListView::ChooseArchive, "");
    ASSERT_EQ(requests.size(), 1u);
    ExpectRequest(requests[0], archiveFilterBlock, parent);
    EXPECT_EQ(opened.owner, parent);
    EXPECT_FALSE(opened.ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(parent));
    EXPECT_EQ(view.types, (std::vector<std::string>{"All Archives (.mpq;.scm;.snp;.exe)", "All Files (*.*)"}));
    EXPECT_EQ(view.selectedType, 0);
    EXPECT_FALSE(view.readOnlyShown);
    EXPECT_EQ(view.firstTypeFiles,
              (std::vector<std::string>{"G.MPQ", "b.scm", "c.snp", "d.exe", "dezazov.mpq"}));
    EXPECT_EQ(view.secondTypeFiles,
              (std::vector<std::string>{"G.MPQ", "b.scm", "c.snp", "d.exe", "dezazov.mpq", "e.txt",
                                        "f.dat", "noext", "ve_rure.txt"}));
}

TEST_F(ChooseFileTest, ListDialogOffersTextFilesThenAllFiles)
{
    OpenThreeMembers();
    ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\other.TXT", Bytes(3, 'x')));
    Choose(&FileListView::ChooseList, "");
    ASSERT_EQ(requests.size(), 1u);
    ExpectRequest(requests[0], listFilterBlock, parent);
    EXPECT_EQ(opened.owner, parent);
    EXPECT_FALSE(opened.ownerEnabled);
    EXPECT_EQ(view.types, (std::vector<std::string>{"Data Txt (.txt)", "All Files (*.*)"}));
    EXPECT_EQ(view.selectedType, 0);
    EXPECT_FALSE(view.readOnlyShown);
    EXPECT_EQ(view.firstTypeFiles, (std::vector<std::string>{"other.TXT", "ve_rure.txt"}));
    EXPECT_EQ(view.secondTypeFiles,
              (std::vector<std::string>{"dezazov.mpq", "other.TXT", "ve_rure.txt"}));
}

// Cancel in either dialog changes nothing, not even a sort.
TEST_F(ChooseFileTest, CancelChangesNothing)
{
    OpenThreeMembers();
    ClickHeader(COLUMN_BYTES);
    const std::vector<ShownRow> before = Rows();
    const std::string archivePath = fileList->context->archivePath;
    const std::string listPath = fileList->context->listPath;
    for (auto command : {&FileListView::ChooseArchive, &FileListView::ChooseList}) {
        testsupport::HeapWatch tracker;
        Choose(command, "");
        tracker.Stop();
        const std::vector<ShownRow> after = Rows();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].record, before[i].record);
            EXPECT_EQ(after[i].name, before[i].name);
            EXPECT_EQ(tracker.TimesDeleted(before[i].record), 0);
        }
        EXPECT_EQ(fileList->context->archivePath, archivePath);
        EXPECT_EQ(fileList->context->listPath, listPath);
        EXPECT_EQ(fileList->context->openFileCount, 3u);
        EXPECT_TRUE(dialogs.size() == 1u);
    }
}

// The reopening and the refill run under the wait cursor, the dialog under
// the arrow, and the arrow is back when the command ends, after a cancel too.
TEST_F(ChooseFileTest, WaitCursorShowsWhileTheListIsRefilled)
{
    OpenThreeMembers();
    WriteList("other.txt", {"two.dat", "a\\one.txt"});
    const HCURSOR arrow = LoadCursorA(NULL, IDC_ARROW);
    const HCURSOR wait = LoadCursorA(NULL, IDC_WAIT);
    struct Case {
        const char* what;
        void (FileListView::*command)();
        std::string path;  // empty: cancelled
        size_t rows;       // inserted by the refill
    };
    const Case cases[] = {
        {"Open Archive", &FileListView::ChooseArchive, scratch + "\\dezazov.mpq", 3},
        {"Open List", &FileListView::ChooseList, scratch + "\\other.txt", 2},
        {"Open Archive cancelled", &FileListView::ChooseArchive, "", 0},
        {"Open List cancelled", &FileListView::ChooseList, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCursor(arrow);
        testsupport::CursorWatch cursors;
        Choose(c.command, c.path);
        EXPECT_EQ(GetCursor(), arrow);
        EXPECT_EQ(cursors.AtDialogs(WM_INITDIALOG), std::vector<HCURSOR>(1, arrow));
        EXPECT_EQ(cursors.At(list, LVM_DELETEALLITEMS), std::vector<HCURSOR>(c.rows ? 1 : 0, wait));
        EXPECT_EQ(cursors.At(list, LVM_INSERTITEMA), std::vector<HCURSOR>(c.rows, wait));
    }
}

// Only an existing file can be confirmed: the dialog refuses the name of
// none and stays up, and the command then changes nothing.
TEST_F(ChooseFileTest, NameOfNoFileIsRefusedByTheDialog)
{
    OpenThreeMembers();
    const std::vector<ShownRow> before = Rows();
    Choose(&FileListView::ChooseArchive, scratch + "\\missing.mpq");
    ASSERT_EQ(dialogs.size(), 2u) << "the dialog took a name of no file";
    EXPECT_EQ(dialogs[1].owner, dialogs[0].window);
    EXPECT_EQ(fileList->context->archivePath, std::string("dezazov.mpq"));
    const std::vector<ShownRow> after = Rows();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].record, before[i].record);
}

// Confirming the archive already open reopens it: the rows are rebuilt in
// the list's order, a sort is gone, and every old record is freed once.
TEST_F(ChooseFileTest, SameArchiveAgainRebuildsTheRows)
{
    OpenThreeMembers();
    ClickHeader(COLUMN_BYTES);
    ASSERT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"two.dat", "three.bin", "one.txt"}));
    std::set<FileItemRecord*> old;
    for (const ShownRow& row : Rows())
        old.insert(row.record);

    const std::string chosen = scratch + "\\dezazov.mpq";
    testsupport::HeapWatch tracker;
    Choose(&FileListView::ChooseArchive, chosen);
    tracker.Stop();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"three.bin", "two.dat", "one.txt"}));
    for (FileItemRecord* record : old)
        EXPECT_EQ(tracker.TimesDeleted(record), 1);
    EXPECT_EQ(lstrcmpiA(fileList->context->archivePath, chosen.c_str()), 0);
    EXPECT_EQ(Column(COLUMN_BYTES), (std::vector<std::string>{"20", "10", "30"}));
    // Columns were not inserted twice.
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 4);
}

// Another archive is walked with the list file in use.
TEST_F(ChooseFileTest, AnotherArchiveIsShownWithTheCurrentList)
{
    OpenThreeMembers();
    const std::string elsewhere = scratch + "\\elsewhere";
    ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), NULL));
    const Bytes other = mpqwriter::BuildArchive(
        {MakeMember("two.dat", Bytes(5, 't')), MakeMember("b\\three.bin", Bytes(7, 'h')),
         MakeMember("four.txt", Bytes(9, 'f'))},
        mpqwriter::Options());
    ASSERT_TRUE(mpqwriter::WriteFileBytes(elsewhere + "\\other.scm", other));
    Choose(&FileListView::ChooseArchive, elsewhere + "\\other.scm");
    EXPECT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"three.bin", "two.dat"}));
    EXPECT_EQ(Column(COLUMN_BYTES), (std::vector<std::string>{"7", "5"}));
}

// A file that is no archive empties the list without a message, and so
// does a later Open List, which tries the same path again.
TEST_F(ChooseFileTest, FileThatIsNoArchiveGivesAnEmptyList)
{
    OpenThreeMembers();
    ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\notes.txt", Bytes(600, 'n')));
    Choose(&FileListView::ChooseArchive, scratch + "\\notes.txt");
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(Rows().size(), 0u);
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 4);

    Choose(&FileListView::ChooseList, scratch + "\\ve_rure.txt");
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(Rows().size(), 0u);
}

// Another list is walked against the archive in use; a list that names no
// member, or an empty one, gives an empty list.
TEST_F(ChooseFileTest, AnotherListIsWalkedAgainstTheArchive)
{
    OpenThreeMembers();
    WriteList("some.txt", {"two.dat", "missing", "a\\one.txt"});
    Choose(&FileListView::ChooseList, scratch + "\\some.txt");
    EXPECT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"one.txt", "two.dat"}));
    EXPECT_EQ(lstrcmpiA(fileList->context->listPath, (scratch + "\\some.txt").c_str()), 0);

    WriteList("none.txt", {"missing", "also missing"});
    Choose(&FileListView::ChooseList, scratch + "\\none.txt");
    EXPECT_EQ(Rows().size(), 0u);

    ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\empty.txt", Bytes()));
    Choose(&FileListView::ChooseList, scratch + "\\some.txt");
    ASSERT_EQ(Rows().size(), 2u);
    Choose(&FileListView::ChooseList, scratch + "\\empty.txt");
    EXPECT_EQ(Rows().size(), 0u);
}

// Before any Open Archive the archive path is the relative "dezazov.mpq";
// Open List reopens the archive it stood for at start, although the dialog
// has moved the current directory to the list's folder, where another
// dezazov.mpq lies.
TEST_F(ChooseFileTest, OpenListKeepsTheStartArchiveAfterTheDialogMoved)
{
    OpenThreeMembers();
    const std::string sub = scratch + "\\sub";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), NULL));
    const Bytes other = mpqwriter::BuildArchive(
        {MakeMember("two.dat", Bytes(4, 'o')), MakeMember("only\\here.txt", Bytes(6, 'h'))},
        mpqwriter::Options());
    ASSERT_TRUE(mpqwriter::WriteFileBytes(sub + "\\dezazov.mpq", other));
    WriteList("sub\\names.txt", {"a\\one.txt", "two.dat", "only\\here.txt"});

    Choose(&FileListView::ChooseList, sub + "\\names.txt");
    EXPECT_STREQ(fileList->context->archivePath, "dezazov.mpq");
    // After OK the current directory is the chosen list's folder.
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_EQ(lstrcmpiA(current, sub.c_str()), 0) << current;
    EXPECT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"two.dat", "one.txt"}));
    EXPECT_EQ(Column(COLUMN_BYTES), (std::vector<std::string>{"10", "30"}));

    // And again from there, with the list of the start folder.
    Choose(&FileListView::ChooseList, scratch + "\\ve_rure.txt");
    EXPECT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"three.bin", "two.dat", "one.txt"}));
}

// The user browses into one folder, then cancels, or types the full path of
// a file in another folder and confirms it. Cancel leaves the current
// directory where it was before the dialog, OK makes it the chosen file's
// folder, whichever folder the dialog showed last: the next Extract writes
// there.
TEST_F(ChooseFileTest, DialogLeavesTheFolderOfTheFileChosenCurrent)
{
    OpenThreeMembers();
    const std::string browsed = scratch + "\\browsed";
    const std::string chosen = scratch + "\\chosen";
    ASSERT_TRUE(CreateDirectoryA(browsed.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA(chosen.c_str(), NULL));
    WriteArchive("chosen\\other.mpq", {MakeMember("two.dat", Bytes(10, '2'))});
    WriteList("chosen\\other.txt", {"two.dat"});
    struct Case {
        const char* what;
        void (FileListView::*command)();
        std::string typed;  // empty: cancelled
        std::string currentAfter;
    };
    const Case cases[] = {
        {"Open Archive cancelled", &FileListView::ChooseArchive, "", scratch},
        {"Open List cancelled", &FileListView::ChooseList, "", scratch},
        {"Open Archive of a typed path", &FileListView::ChooseArchive, chosen + "\\other.mpq", chosen},
        {"Open List of a typed path", &FileListView::ChooseList, chosen + "\\other.txt", chosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SetCurrentDirectoryA(scratch.c_str()));
        std::string currentInDialog;
        testsupport::ModalWatch responder([&](HWND dialog, const testsupport::SeenDialog&) {
            testsupport::BrowseTo(dialog, browsed);
            char current[MAX_PATH] = "";
            GetCurrentDirectoryA(MAX_PATH, current);
            currentInDialog = current;
            if (c.typed.empty())
                testsupport::CancelDialog(dialog);
            else
                testsupport::ConfirmTyped(dialog, c.typed);
        });
        (fileList->*c.command)();
        ASSERT_EQ(responder.Seen().size(), 1u);
        // The dialog did move it: the test shows what it means to show.
        EXPECT_EQ(lstrcmpiA(currentInDialog.c_str(), browsed.c_str()), 0) << currentInDialog;
        char current[MAX_PATH] = "";
        GetCurrentDirectoryA(MAX_PATH, current);
        EXPECT_EQ(lstrcmpiA(current, c.currentAfter.c_str()), 0) << current;
    }
}

// A list whose control could not be made (a child window without a parent)
// has no window to own a dialog or a prompt: every command returns at once.
TEST_F(ChooseFileTest, CommandsWithoutAListWindowDoNothing)
{
    OpenThreeMembers();
    FileListView windowless;
    ASSERT_EQ(windowless.Create("", 0x54800049, 0, 0, 100, 100, NULL, reinterpret_cast<HMENU>(1001),
                                GetModuleHandleA(NULL)),
              HWND(NULL));
    ASSERT_NE(windowless.context, nullptr);
    testsupport::OpenDialogHook probe;
    testsupport::ModalWatch responder(
        [](HWND dialog, const testsupport::SeenDialog&) { testsupport::CancelDialog(dialog); });
    windowless.ChooseArchive();
    windowless.ChooseList();
    EXPECT_EQ(windowless.ExtractSelected(), 1);
    EXPECT_TRUE(probe.Requests().empty());
    EXPECT_TRUE(responder.Seen().empty());
}

// The rows the list held when the context reopened its archive.
HWND watchedList = NULL;
int rowsAtReopen = -1;
OpenArchiveProc realOpenArchive = nullptr;

BOOL WINAPI CountRowsThenOpen(LPCSTR path, DWORD a, DWORD b, HANDLE* archive)
{
    rowsAtReopen = int(SendMessageA(watchedList, LVM_GETITEMCOUNT, 0, 0));
    return realOpenArchive(path, a, b, archive);
}

// A refill reopens the context while the old rows still stand, and only
// then deletes them and fills the list anew.
TEST_F(ChooseFileTest, RefillReopensBeforeTheRowsGo)
{
    OpenThreeMembers();
    struct Case {
        void (FileListView::*command)();
        std::string chosen;
    };
    const Case cases[] = {
        {&FileListView::ChooseArchive, scratch + "\\dezazov.mpq"},
        {&FileListView::ChooseList, scratch + "\\ve_rure.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        watchedList = list;
        rowsAtReopen = -1;
        realOpenArchive = fileList->context->openArchive;
        fileList->context->openArchive = CountRowsThenOpen;
        Choose(c.command, c.chosen);
        fileList->context->openArchive = realOpenArchive;
        EXPECT_EQ(rowsAtReopen, 3);
        EXPECT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"three.bin", "two.dat", "one.txt"}));
    }
}

}  // namespace
