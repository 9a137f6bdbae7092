// Extract on the real list: selected members written byte for byte as new
// files in the current directory, named by their bare names, never over an
// existing file, and never outside the directory or onto a device.
#include "CommandsFixture.h"
#include "tests/support/win32/ModalWatch.h"

#include "commands/SafeFileName.h"
#include "tests/support/CursorWatch.h"
#include "tests/support/HeapWatch.h"

#include <algorithm>
#include <map>

namespace {

using mpqwriter::Member;
using mpqwriter::Packing;

Bytes Content(size_t size, uint32_t seed)
{
    return mpqwriter::TestBytes(size, seed, seed % 2 == 0);
}

std::string PromptFor(const std::string& bareName)
{
    return "File \"" + bareName + "\" already exists.\nContinue with the other files?";
}

class ExtractTest : public CommandsFixture {
protected:
    // Runs Extract; any dialog it shows is answered by `handler`, and the
    // dialogs are kept in `dialogs`.
    int Extract(testsupport::ModalWatch::Handler handler = testsupport::AnswerWith(IDCANCEL))
    {
        testsupport::ModalWatch responder(handler);
        const int result = fileList->ExtractSelected();
        dialogs = responder.Seen();
        return result;
    }

    // The rows, by the bare name they show, for selecting them.
    int RowNamed(const std::string& name)
    {
        const std::vector<std::string> names = Column(COLUMN_NAME);
        for (size_t row = 0; row < names.size(); ++row) {
            if (names[row] == name)
                return int(row);
        }
        ADD_FAILURE() << "no row " << name;
        return -1;
    }

    Bytes OnDisk(const std::string& name)
    {
        Bytes bytes;
        EXPECT_TRUE(ReadFileBytes(scratch + "\\" + name, &bytes)) << name << " was not written";
        return bytes;
    }

    void ExpectUnchangedArchive()
    {
        Bytes now;
        ASSERT_TRUE(ReadFileBytes(scratch + "\\dezazov.mpq", &now));
        EXPECT_TRUE(now == archive) << "the archive changed";
    }

    void WriteMembers(const std::vector<Member>& members)
    {
        archive = WriteArchive("dezazov.mpq", members);
        std::vector<std::string> names;
        for (const Member& member : members)
            names.push_back(member.name);
        WriteList("ve_rure.txt", names);
    }

    Bytes archive;
    std::vector<testsupport::SeenDialog> dialogs;
};

TEST_F(ExtractTest, NothingSelectedWritesNothing)
{
    WriteMembers({MakeMember("a.txt", Content(10, 1))});
    OpenFileList();
    const std::vector<std::string> before = ScratchNames();
    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(ScratchNames(), before);
}

// Stored, deflated, imploded, encrypted and several-sector members, empty
// ones, nested names and a name with a leading backslash: only the selected
// rows are written, each under its bare name, holding exactly its bytes.
TEST_F(ExtractTest, SelectedMembersAreWrittenWholeUnderTheirBareNames)
{
    Member encrypted = MakeMember("secret\\key.bin", Content(9000, 5), Packing::Zlib);
    encrypted.encrypted = true;
    encrypted.fixKey = true;
    const std::vector<Member> members = {
        MakeMember("gfx\\units\\tank.pcx", Content(5000, 1)),
        MakeMember("music\\theme.tar.gz", Content(20000, 2), Packing::Zlib),
        MakeMember("readme", Content(700, 3), Packing::Implode),
        MakeMember("empty.dat", Bytes()),
        encrypted,
        MakeMember("\\x.txt", Content(33, 6)),
        MakeMember("left\\out.txt", Content(44, 7)),
    };
    WriteMembers(members);
    OpenFileList();
    ASSERT_EQ(Rows().size(), members.size());
    SelectRows({RowNamed("tank.pcx"), RowNamed("theme.tar.gz"), RowNamed("readme"),
                RowNamed("empty.dat"), RowNamed("key.bin"), RowNamed("\\x.txt")});

    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(ScratchNames(),
              (std::vector<std::string>{"dezazov.mpq", "empty.dat", "key.bin", "readme",
                                        "tank.pcx", "theme.tar.gz", "ve_rure.txt", "x.txt"}));
    EXPECT_TRUE(OnDisk("tank.pcx") == members[0].data);
    EXPECT_TRUE(OnDisk("theme.tar.gz") == members[1].data);
    EXPECT_TRUE(OnDisk("readme") == members[2].data);
    EXPECT_TRUE(OnDisk("empty.dat").empty());
    EXPECT_TRUE(OnDisk("key.bin") == members[4].data);
    EXPECT_TRUE(OnDisk("x.txt") == members[5].data);
    ExpectUnchangedArchive();
}

// Rows go in the control's order: of two rows with one bare name the upper
// one is written, and the lower one gets the prompt. A sort changes which.
TEST_F(ExtractTest, RowsAreHandledInTheOrderShown)
{
    const Bytes first = Content(300, 1);
    const Bytes second = Content(400, 2);
    WriteMembers({MakeMember("b\\same.txt", first), MakeMember("a\\same.txt", second)});
    OpenFileList();
    // Unsorted, the member listed last stands on top.
    ASSERT_EQ(Column(COLUMN_PATH), (std::vector<std::string>{"a\\", "b\\"}));
    SelectAllRows();
    EXPECT_EQ(Extract(testsupport::AnswerWith(IDOK)), 1);
    EXPECT_TRUE(OnDisk("same.txt") == second);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, PromptFor("same.txt"));

    ASSERT_TRUE(DeleteFileA("same.txt"));
    ClickHeader(COLUMN_BYTES);
    ASSERT_EQ(Column(COLUMN_PATH), (std::vector<std::string>{"b\\", "a\\"}));
    EXPECT_EQ(Extract(testsupport::AnswerWith(IDOK)), 1);
    EXPECT_TRUE(OnDisk("same.txt") == first);
    EXPECT_EQ(dialogs.size(), 1u);
}

// The prompt names the bare name, has OK and Cancel with OK the default, the
// system's default title and no icon, and is owned by the main window, which
// it disables. OK leaves the existing file alone and goes on.
TEST_F(ExtractTest, ExistingFileGetsThePromptAndOkGoesOn)
{
    const Bytes tank = Content(2000, 1);
    const Bytes after = Content(30, 2);
    WriteMembers({MakeMember("later.txt", after), MakeMember("gfx\\units\\tank.pcx", tank)});
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\tank.pcx", old));
    OpenFileList();
    ASSERT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"tank.pcx", "later.txt"}));
    SelectAllRows();

    EXPECT_EQ(Extract(testsupport::AnswerWith(IDOK)), 1);
    ASSERT_EQ(dialogs.size(), 1u);
    const testsupport::SeenDialog& prompt = dialogs[0];
    EXPECT_EQ(prompt.text, PromptFor("tank.pcx"));
    EXPECT_EQ(prompt.caption, "Error");  // what the system shows for no caption
    EXPECT_EQ(prompt.buttons, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_EQ(prompt.defaultButton, IDOK);
    EXPECT_FALSE(prompt.showsIcon);
    EXPECT_EQ(prompt.owner, parent);
    EXPECT_FALSE(prompt.ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(parent));
    EXPECT_TRUE(OnDisk("tank.pcx") == old);
    EXPECT_TRUE(OnDisk("later.txt") == after);
    ExpectUnchangedArchive();
}

// Cancel ends the command: what was written before stays, nothing more is.
TEST_F(ExtractTest, CancelStopsAndKeepsWhatWasWritten)
{
    const Bytes before = Content(100, 1);
    WriteMembers({MakeMember("never.txt", Content(10, 3)), MakeMember("readme", Content(20, 2)),
                  MakeMember("first.txt", before)});
    const Bytes old = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\readme", old));
    OpenFileList();
    ASSERT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"first.txt", "readme", "never.txt"}));
    SelectAllRows();

    EXPECT_EQ(Extract(testsupport::AnswerWith(IDCANCEL)), 0);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, PromptFor("readme"));
    EXPECT_TRUE(OnDisk("first.txt") == before);
    EXPECT_TRUE(OnDisk("readme") == old);
    EXPECT_FALSE(FileExists(scratch + "\\never.txt"));
}

// The walk runs under the wait cursor and the existing-file prompt under the
// arrow; the arrow is back when the walk ends, also when Cancel ends it.
TEST_F(ExtractTest, WaitCursorShowsWhileTheRowsAreWritten)
{
    WriteMembers({MakeMember("a.txt", Content(10, 1)), MakeMember("b.txt", Content(20, 2)),
                  MakeMember("c.txt", Content(30, 3))});
    OpenFileList();
    ASSERT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"c.txt", "b.txt", "a.txt"}));
    const HCURSOR arrow = LoadCursorA(NULL, IDC_ARROW);
    const HCURSOR wait = LoadCursorA(NULL, IDC_WAIT);
    struct Case {
        const char* what;
        bool clash;     // b.txt is there before
        int answer;     // to the prompt
        int result;
        size_t searches;  // for the next selected row
    };
    const Case cases[] = {
        {"every row written", false, IDOK, 1, 3},
        {"OK to the prompt", true, IDOK, 1, 3},
        {"Cancel to the prompt", true, IDCANCEL, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            DeleteFileA((scratch + "\\" + name).c_str());
        if (c.clash) {
            ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\b.txt", Bytes(3, 'b')));
        }
        SelectAllRows();
        SetCursor(arrow);
        testsupport::CursorWatch cursors;
        EXPECT_EQ(Extract(testsupport::AnswerWith(c.answer)), c.result);
        EXPECT_EQ(GetCursor(), arrow);
        EXPECT_EQ(cursors.AtDialogs(WM_INITDIALOG), std::vector<HCURSOR>(c.clash ? 1 : 0, arrow));
        EXPECT_EQ(cursors.At(list, LVM_GETNEXTITEM), std::vector<HCURSOR>(c.searches, wait));
    }
}

// Rows deselected while the prompt is up are not written; the search then
// runs out before the count it started with, and the walk gives 0.
TEST_F(ExtractTest, SelectionThatShrinksUnderThePromptEndsTheWalkEarly)
{
    WriteMembers({MakeMember("third.txt", Content(30, 3)), MakeMember("second.txt", Content(20, 2)),
                  MakeMember("first.txt", Content(10, 1))});
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\first.txt", old));
    OpenFileList();
    ASSERT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"first.txt", "second.txt", "third.txt"}));
    SelectAllRows();

    EXPECT_EQ(Extract([this](HWND dialog, const testsupport::SeenDialog&) {
                  SelectRows({0});
                  testsupport::ModalWatch::Press(dialog, IDOK);
              }),
              0);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(OnDisk("first.txt") == old);
    EXPECT_FALSE(FileExists(scratch + "\\second.txt"));
    EXPECT_FALSE(FileExists(scratch + "\\third.txt"));
}

// The list control refuses to give one row: the walk stops there with 0;
// the rows above it are written, that row and those below are not.
int refusedRow = -1;
WNDPROC listProc = nullptr;

LRESULT CALLBACK RefuseOneRow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == LVM_GETITEMA && reinterpret_cast<const LVITEMA*>(lParam)->iItem == refusedRow)
        return FALSE;
    return CallWindowProcA(listProc, window, message, wParam, lParam);
}

TEST_F(ExtractTest, RowThatCannotBeQueriedEndsTheWalk)
{
    const Bytes first = Content(10, 1);
    WriteMembers({MakeMember("third.txt", Content(30, 3)), MakeMember("second.txt", Content(20, 2)),
                  MakeMember("first.txt", first)});
    OpenFileList();
    ASSERT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"first.txt", "second.txt", "third.txt"}));
    SelectAllRows();

    refusedRow = 1;
    listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongA(list, GWL_WNDPROC, reinterpret_cast<LONG>(RefuseOneRow)));
    const int result = Extract();
    SetWindowLongA(list, GWL_WNDPROC, reinterpret_cast<LONG>(listProc));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(OnDisk("first.txt") == first);
    EXPECT_FALSE(FileExists(scratch + "\\second.txt"));
    EXPECT_FALSE(FileExists(scratch + "\\third.txt"));
}

// A name ending in a backslash has an empty bare name: the row is skipped
// without a message but counts, so the walk still ends normally.
TEST_F(ExtractTest, EmptyBareNameIsSkippedAndCounted)
{
    const Bytes after = Content(50, 1);
    WriteMembers({MakeMember("after.txt", after), MakeMember("sound\\", Content(60, 2))});
    OpenFileList();
    ASSERT_EQ(Column(COLUMN_PATH), (std::vector<std::string>{"sound\\", ""}));
    SelectAllRows();
    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(OnDisk("after.txt") == after);
    EXPECT_EQ(ScratchNames(), (std::vector<std::string>{"after.txt", "dezazov.mpq", "ve_rure.txt"}));
}

// A long name shows whole in the prompt.
TEST_F(ExtractTest, PromptHoldsTheLongestName)
{
    const std::string bare = std::string(180, 'L') + ".txt";
    std::string full;
    while (full.size() + bare.size() + 5 <= 299)
        full += "deep\\";
    full += bare;
    ASSERT_LE(full.size(), 299u);
    WriteMembers({MakeMember(full, Content(10, 1))});
    const Bytes old = {'x'};
    ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\" + bare, old));
    OpenFileList();
    SelectAllRows();
    EXPECT_EQ(Extract(testsupport::AnswerWith(IDOK)), 1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, PromptFor(bare));
    EXPECT_TRUE(OnDisk(bare) == old);
}

// A member that cannot be read whole writes no file; the rows behind it
// are still handled.
TEST_F(ExtractTest, MemberThatFailsToReadWritesNothing)
{
    Member patch = MakeMember("patch.bin", Content(300, 1));
    patch.extraFlags = 0x00100000;  // patch data: opens, reads fail
    Member damaged = MakeMember("damaged.bin", Content(6000, 2), Packing::Zlib);
    const Bytes good = Content(70, 3);
    mpqwriter::Layout layout;
    const std::vector<Member> members = {MakeMember("good.txt", good), patch, damaged};
    archive = mpqwriter::BuildArchive(members, mpqwriter::Options(), &layout);
    ASSERT_FALSE(archive.empty());
    // Spoil the deflated data of the damaged member's first sector.
    const size_t sectorStart = size_t(layout.memberOffsets[2] + layout.sectorTables[2][0]);
    for (size_t i = 2; i < 12; ++i)
        archive[sectorStart + i] ^= 0x5A;
    ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\dezazov.mpq", archive));
    WriteList("ve_rure.txt", {"good.txt", "patch.bin", "damaged.bin"});
    OpenFileList();
    ASSERT_EQ(Rows().size(), 3u);
    SelectAllRows();

    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_FALSE(FileExists(scratch + "\\patch.bin"));
    EXPECT_FALSE(FileExists(scratch + "\\damaged.bin"));
    EXPECT_TRUE(OnDisk("good.txt") == good);
    ExpectUnchangedArchive();
}

// A "Bytes" text that is no size from 0 up skips its row; nothing is
// allocated or read for it.
TEST_F(ExtractTest, RowWhoseSizeTextIsNoSizeIsSkipped)
{
    const char* const texts[] = {"abc", "", "-5", "-2147483648", "99999999999", "+", " "};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        CloseFileList();
        for (const std::string& name : ScratchNames())
            DeleteFileA((scratch + "\\" + name).c_str());
        const Bytes good = Content(40, 2);
        WriteMembers({MakeMember("good.txt", good), MakeMember("odd.txt", Content(40, 1))});
        OpenFileList();
        ASSERT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"odd.txt", "good.txt"}));
        LVITEMA item = {};
        item.iSubItem = COLUMN_BYTES;
        item.pszText = const_cast<char*>(text);
        SendMessageA(list, LVM_SETITEMTEXTA, 0, LPARAM(&item));
        SelectAllRows();
        EXPECT_EQ(Extract(), 1);
        EXPECT_FALSE(FileExists(scratch + "\\odd.txt"));
        EXPECT_TRUE(OnDisk("good.txt") == good);
    }
}

// The "Bytes" text says more than the member holds: the read comes up short
// and no file is written, not even the bytes that were read.
TEST_F(ExtractTest, ReadThatComesUpShortWritesNothing)
{
    const Bytes good = Content(40, 2);
    WriteMembers({MakeMember("good.txt", good), MakeMember("short.txt", Content(40, 1))});
    OpenFileList();
    ASSERT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"short.txt", "good.txt"}));
    LVITEMA item = {};
    item.iSubItem = COLUMN_BYTES;
    item.pszText = const_cast<char*>("41");
    SendMessageA(list, LVM_SETITEMTEXTA, 0, LPARAM(&item));
    SelectAllRows();
    EXPECT_EQ(Extract(), 1);
    EXPECT_FALSE(FileExists(scratch + "\\short.txt"));
    EXPECT_TRUE(OnDisk("good.txt") == good);
}

// Members that claim sizes no buffer can hold (2^31 and up shows as a
// negative number, just below it cannot be allocated) are skipped.
TEST_F(ExtractTest, MembersTooLargeToHoldAreSkipped)
{
    const Bytes good = Content(40, 2);
    WriteArchiveClaimingSizes("dezazov.mpq",
                              {MakeMember("good.txt", good), MakeMember("huge.bin", Content(40, 1)),
                               MakeMember("negative.bin", Content(40, 3))},
                              {40, 0x7FFFFFFF, 0xFFFFFFF0});
    WriteList("ve_rure.txt", {"good.txt", "huge.bin", "negative.bin"});
    OpenFileList();
    ASSERT_EQ(Column(COLUMN_BYTES), (std::vector<std::string>{"-16", "2147483647", "40"}));
    SelectAllRows();
    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(ScratchNames(), (std::vector<std::string>{"dezazov.mpq", "good.txt", "ve_rure.txt"}));
    EXPECT_TRUE(OnDisk("good.txt") == good);
}

// Each row is read into a buffer of its member's size, asked for once and
// given back; a row whose buffer the heap refuses is skipped without a
// word, and the others are written.
TEST_F(ExtractTest, EachRowHasABufferOfItsSizeAndARefusedOneSkipsTheRow)
{
    const Bytes good = Content(40, 2);
    const Bytes odd = Content(4321, 3);
    WriteMembers({MakeMember("good.txt", good), MakeMember("odd.bin", odd, Packing::Zlib)});
    OpenFileList();
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the buffer refused" : "the buffer given");
        DeleteFileA((scratch + "\\good.txt").c_str());
        DeleteFileA((scratch + "\\odd.bin").c_str());
        SelectAllRows();
        testsupport::HeapWatch heap;
        heap.WatchSize(odd.size(), refused);
        EXPECT_EQ(Extract(), 1);
        heap.Stop();
        EXPECT_EQ(heap.Requests(), 1);
        EXPECT_EQ(heap.Held(), 0);
        EXPECT_TRUE(dialogs.empty());
        EXPECT_TRUE(OnDisk("good.txt") == good);
        if (refused) {
            EXPECT_FALSE(FileExists(scratch + "\\odd.bin"));
        } else {
            EXPECT_TRUE(OnDisk("odd.bin") == odd);
        }
    }
}

// Names from an archive or a list that must not reach the file system as
// they stand: behind the last '\' or '/' only a plain file name of the
// current directory is written; anything else is skipped without a word.
struct HostileName {
    const char* member;
    const char* writtenAs;  // "" when nothing may be written
};

const HostileName hostileNames[] = {
    {"a/slash.txt", "slash.txt"},
    {"a\\b/mixed.txt", "mixed.txt"},
    {"../up.txt", "up.txt"},
    {"..\\up2.txt", "up2.txt"},
    {"C:\\other\\drive.txt", "drive.txt"},
    {"dir/", ""},
    {"..", ""},
    {".", ""},
    {"dir\\..", ""},
    {"dir/.", ""},
    {"...", ""},
    {" ", ""},
    {". .", ""},
    {"c:drive.txt", ""},
    {"stream.txt:hidden", ""},
    {"a<b", ""},
    {"a>b", ""},
    {"a\"b", ""},
    {"a|b", ""},
    {"a?b", ""},
    {"a*b", ""},
    {"tab\there", ""},
    {"\x01start", ""},
    {"end\x1f", ""},
    {"CON", ""},
    {"con.txt", ""},
    {"Nul", ""},
    {"nul.tar.gz", ""},
    {"AUX", ""},
    {"prn.", ""},
    {"NUL ", ""},
    {"con .txt", ""},
    {"data\\COM1", ""},
    {"com9.log", ""},
    {"LPT1", ""},
    {"lpt9.x", ""},
    {"COM0", ""},
    {"CONIN$", ""},
    {"conout$.txt", ""},
    {"CLOCK$", ""},
    {"clock$.txt", ""},
    {"Clock$ .x", ""},
    {"COM10", "COM10"},
    {"LPT", "LPT"},
    {"CLOCK", "CLOCK"},
    {"clock$x", "clock$x"},
    {"console.txt", "console.txt"},
    {"nullify", "nullify"},
    {"xcon", "xcon"},
    {"auxiliary.dat", "auxiliary.dat"},
    {".hidden", ".hidden"},
};

TEST(SafeBareName, HostileNames)
{
    for (const HostileName& c : hostileNames) {
        SCOPED_TRACE(c.member);
        const char* bare = BareName(c.member);
        const bool written = c.writtenAs[0] != '\0';
        EXPECT_EQ(IsSafeBareName(bare), written);
        if (written) {
            EXPECT_STREQ(bare, c.writtenAs);
        }
    }
}

// In a double-byte code page the trail byte 0x5C of 0x95 0x5C separates
// nothing; in 1252 it is a backslash like any other. A lead byte that ends
// the name with no trail byte is dropped by the file system, so "NUL" and
// 0x81 would open the device under 932: such a name is refused, while the
// same bytes in 1252, or the lead byte with its trail, are a plain name.
TEST(SafeBareName, FollowsTheCodePagesCharacters)
{
    struct Case {
        UINT codePage;
        const char* member;
        const char* bare;
        bool safe;
    };
    const Case cases[] = {
        {932, "\x95\\.txt", "\x95\\.txt", true},
        {932, "dir\\\x95\\.txt", "\x95\\.txt", true},
        {932, "a/\x95\\", "\x95\\", true},
        {936, "\x81\\x.txt", "\x81\\x.txt", true},
        {950, "d\\\xA5\\x.txt", "\xA5\\x.txt", true},
        {1252, "\x95\\.txt", ".txt", true},
        {1252, "dir\\\x95\\.txt", ".txt", true},
        {932, "NUL\x81", "NUL\x81", false},
        {932, "dir\\nul\x81", "nul\x81", false},
        {932, "nul \x9F", "nul \x9F", false},
        {932, "abc\x81", "abc\x81", false},
        {932, "\x81", "\x81", false},
        {932, "\x81\x81\x81", "\x81\x81\x81", false},
        {936, "con\xA1", "con\xA1", false},
        {949, "aux\xB0", "aux\xB0", false},
        {950, "prn\xA4", "prn\xA4", false},
        {932, "NUL\x81\x40", "NUL\x81\x40", true},
        {932, "\x81\x81", "\x81\x81", true},
        {932, "abc\xA1", "abc\xA1", true},
        {1252, "NUL\x81", "NUL\x81", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.member);
        EXPECT_STREQ(BareName(c.member, c.codePage), c.bare);
        EXPECT_EQ(IsSafeBareName(BareName(c.member, c.codePage), c.codePage), c.safe);
    }
}

// Extracted from a working folder inside the scratch folder, with a folder
// "a" in it, so that a write beside, above or below it would show.
TEST_F(ExtractTest, HostileNamesStayInTheCurrentDirectory)
{
    std::vector<Member> members;
    std::map<std::string, Bytes> expected;
    uint32_t seed = 1;
    for (const HostileName& c : hostileNames) {
        members.push_back(MakeMember(c.member, Content(20 + seed, seed)));
        if (c.writtenAs[0] != '\0')
            expected[c.writtenAs] = members.back().data;
        ++seed;
    }
    WriteMembers(members);
    const std::string work = scratch + "\\work";
    ASSERT_TRUE(CreateDirectoryA(work.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((work + "\\a").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((work + "\\dir").c_str(), NULL));
    OpenFileList();
    ASSERT_EQ(Rows().size(), members.size()) << "the archive does not hold every name";
    ASSERT_TRUE(SetCurrentDirectoryA(work.c_str()));
    SelectAllRows();

    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(dialogs.empty());
    ASSERT_TRUE(SetCurrentDirectoryA(scratch.c_str()));
    EXPECT_EQ(ScratchNames(), (std::vector<std::string>{"dezazov.mpq", "ve_rure.txt", "work"}));

    std::vector<std::string> written;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((work + "\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        const std::string name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            written.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::vector<std::string> expectedNames;
    for (const auto& entry : expected)
        expectedNames.push_back(entry.first);
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expectedNames);
    for (const auto& entry : expected) {
        Bytes bytes;
        EXPECT_TRUE(ReadFileBytes(work + "\\" + entry.first, &bytes) && bytes == entry.second)
            << entry.first;
    }
    EXPECT_EQ(GetFileAttributesA((work + "\\a\\slash.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(RemoveDirectoryA((work + "\\a").c_str())) << "something was written into a";
    EXPECT_TRUE(RemoveDirectoryA((work + "\\dir").c_str())) << "something was written into dir";
    ExpectUnchangedArchive();
}

}  // namespace
