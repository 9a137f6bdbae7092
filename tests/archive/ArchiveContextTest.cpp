// The archive context over storm.dll doubles: the list walk, the chain and
// its count, failed opens, reopening, closing and unloading, and binding a
// library that is missing or lacks entry points.
#include "ArchiveFixture.h"
#include "tests/support/HeapWatch.h"

#include "archive/StormFileRecord.h"

#include <cstring>

namespace {

// Runs an archive context against a storm.dll double that records the calls it gets.
// CreateWithRecorder makes the context and tells the double which names it holds, WriteScratchFile
// puts the list in place, and OpenWithList opens the archive and looks up the list's lines. The
// checks set recorderLog beside the context's own state: the chain that starts in lastFileCell,
// openFileCount and isOpen. Many tests note recorderLog.callCount and then look at the calls after
// that mark, so the mark must be taken just before the action. DestroyContext unloads the library,
// which the double records too.
typedef std::vector<std::string> Names;
typedef std::vector<int> Kinds;

// ---- The list walk ----

struct ListWalkCase {
    // Becomes part of the test's name, so it must be unique in its table and made of letters,
    // digits and underscores.
    const char* title;
    std::string list;  // the bytes of the list file
    Names held;        // what the archive holds
    Names lookups;     // the names looked up, in order
    Names chain;       // the chain from the head, newest first
    int result;        // OpenWithList's: the last lookup's (5 or 0), else OpenArchive's 7
};

// googletest finds this by the argument's type and prints the title where it would otherwise dump
// the bytes of the struct.
void PrintTo(const ListWalkCase& walk, std::ostream* out)
{
    *out << walk.title;
}

// The longest line that is still looked up; 300 bytes are skipped. It must be defined above the
// table, which copies it while the file's globals are initialised in order.
const std::string name299(299, 'n');

// LF ends a line and each CR is dropped wherever it stands: "ab\rcd\r\n\re\r\rf\n" gives "abcd"
// and "ef". Bytes after the last LF are never looked up. The result is that of the last lookup,
// not a sum: with "a\nx\n" and only "a" held, it is 0 although "a" stays in the chain.
const ListWalkCase listWalkCases[] = {
    {"CrLfLinesInLineOrder", "a.txt\r\nsub\\b.txt\r\n", {"a.txt", "sub\\b.txt"},
     {"a.txt", "sub\\b.txt"}, {"sub\\b.txt", "a.txt"}, 5},
    {"CrInsideANameJoinsBothSides", "ab\rcd\r\n\re\r\rf\n", {"abcd", "ef"},
     {"abcd", "ef"}, {"ef", "abcd"}, 5},
    {"EmptyAndCrOnlyLinesLookUpTheEmptyName", "\n\r\n\r\r\n", {}, {"", "", ""}, {}, 0},
    {"EmptyNameFoundCountsEachTime", "\n\n", {""}, {"", ""}, {"", ""}, 5},
    {"LastLineWithoutLfNeverLookedUp", "a\nb", {"a", "b"}, {"a"}, {"a"}, 5},
    {"LastLineEndingInCrOnlyNeverLookedUp", "a\r\nb\r", {"a", "b"}, {"a"}, {"a"}, 5},
    {"ListWithoutLfGivesOpenArchiveResult", "a\rb", {"ab"}, {}, {}, 7},
    {"BlanksKept", " a\t\n b \n", {" a\t"}, {" a\t", " b "}, {" a\t"}, 0},
    {"HighBytesKept", "\xe9t\xe9\xff\n", {"\xe9t\xe9\xff"}, {"\xe9t\xe9\xff"}, {"\xe9t\xe9\xff"}, 5},
    {"NameListedTwiceCountedTwice", "a\na\n", {"a"}, {"a", "a"}, {"a", "a"}, 5},
    {"NoNameFound", "x\ny\n", {}, {"x", "y"}, {}, 0},
    {"FailedLastLookupKeepsTheFoundHead", "a\nx\n", {"a"}, {"a", "x"}, {"a"}, 0},
    {"FailedLookupBetweenFoundOnes", "a\nx\nb\n", {"a", "b"}, {"a", "x", "b"}, {"b", "a"}, 5},
    {"LineOf299BytesLookedUp", name299 + "\n", {name299}, {name299}, {name299}, 5},
    {"CrNotCountedInTheLength", std::string(150, 'n') + "\r" + std::string(149, 'n') + "\r\n", {name299},
     {name299}, {name299}, 5},
    // Cut to 299 bytes the long line would name a member the archive holds.
    {"LineOf300BytesSkipped", std::string(300, 'n') + "\nb\n", {name299, "b"}, {"b"}, {"b"}, 5},
    {"LongLineSkippedWhole", std::string(5000, 'n') + "tail\r\nb\n", {name299, "b", "tail"}, {"b"}, {"b"}, 5},
    {"SkippedLineLastLeavesTheLastLookupsResult", "b\n" + std::string(300, 'n') + "\n", {"b"}, {"b"},
     {"b"}, 5},
};

class ListWalkTest : public ArchiveFixture, public ::testing::WithParamInterface<ListWalkCase> {};

TEST_P(ListWalkTest, LooksUpEachLineAndChainsTheMembersFound)
{
    const ListWalkCase& walk = GetParam();
    CreateWithRecorder(walk.held);
    WriteScratchFile("ve_rure.txt", walk.list);

    EXPECT_EQ(context->OpenWithList("one.mpq"), walk.result);

    EXPECT_EQ(LookedUpNames(), walk.lookups);
    EXPECT_EQ(context->isOpen, 1);
    EXPECT_EQ(context->openFileCount, walk.chain.size());
    EXPECT_EQ(ChainNames(), walk.chain);
    // An empty chain means a cell that exists and holds 0, not a missing cell.
    if (walk.chain.empty()) {
        EXPECT_EQ(*context->lastFileCell, HANDLE(0));
    }

    // Compares each pair once. A name listed twice must give two handles, each of which is closed
    // on its own later.
    std::vector<HANDLE> handles = ChainHandles();
    for (size_t i = 0; i < handles.size(); ++i)
        for (size_t j = i + 1; j < handles.size(); ++j)
            EXPECT_NE(handles[i], handles[j]) << "each success is a member of its own";

    ASSERT_EQ(Calls(CALL_OPEN_ARCHIVE).size(), 1u);
    HANDLE archive = Calls(CALL_OPEN_ARCHIVE)[0]->handleGiven;
    for (const RecordedCall* lookup : Calls(CALL_OPEN_FILE_IN_ARCHIVE)) {
        EXPECT_EQ(lookup->args[0], (DWORD)(UINT_PTR)archive);
        EXPECT_EQ(lookup->args[2], 0u);
        // The library writes each found handle straight into the head cell. The comparison is made
        // after the walk, so the cell must have stayed the same one for all lookups.
        EXPECT_EQ(lookup->args[3], (DWORD)(UINT_PTR)context->lastFileCell);
    }
    // The archive stays open after a successful walk, because the members are read through it
    // later.
    EXPECT_EQ(Calls(CALL_CLOSE_ARCHIVE).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListWalkTest, ::testing::ValuesIn(listWalkCases),
                         [](const ::testing::TestParamInfo<ListWalkCase>& info) { return info.param.title; });

class OpenWithListTest : public ArchiveFixture {};

TEST_F(OpenWithListTest, HandsTheArchivePathAndZerosToOpenArchive)
{
    CreateWithRecorder({"a"});
    WriteScratchFile("ve_rure.txt", "a\n");
    context->OpenWithList("sub\\one.mpq");

    std::vector<const RecordedCall*> opens = Calls(CALL_OPEN_ARCHIVE);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_STREQ(opens[0]->text, "sub\\one.mpq");
    // The library gets the context's own copy of the path, not the pointer the caller passed.
    EXPECT_EQ(opens[0]->args[0], (DWORD)(UINT_PTR)context->archivePath);
    EXPECT_EQ(opens[0]->args[1], 0u);
    EXPECT_EQ(opens[0]->args[2], 0u);
    EXPECT_EQ(opens[0]->args[3], (DWORD)(UINT_PTR)context->archiveCell);
    EXPECT_EQ(*context->archiveCell, opens[0]->handleGiven);
}

// The list is read through a mapping while the walk runs, and let go after:
// a file still open cannot be deleted, one still mapped cannot be cut short.
TEST_F(OpenWithListTest, ReleasesTheListFileAfterTheWalk)
{
    CreateWithRecorder({"a", "b"});
    std::string list = WriteScratchFile("ve_rure.txt", "a\nb\n");
    ASSERT_EQ(context->OpenWithList("one.mpq"), 5);

    // Shares everything, so this open does not fail for the way it is shared and the mapping is
    // left to the next check.
    HANDLE file = CreateFileA(list.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // One byte is less than the four in the file, so setting the end here really cuts it short.
    SetFilePointer(file, 1, NULL, FILE_BEGIN);
    EXPECT_TRUE(SetEndOfFile(file)) << "the list file is still mapped, error " << GetLastError();
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileA(list.c_str())) << "the list file is still open";
}

// ---- Opens that fail ----

enum ListSetup { LIST_WELL, LIST_MISSING, LIST_EMPTY, LIST_OPEN_ELSEWHERE };

struct FailedOpenCase {
    const char* title;
    const char* archive;
    ListSetup list;
    // The complete sequence of library calls expected, so a lookup or a second close that should
    // not happen fails the test.
    Kinds calls;
};

void PrintTo(const FailedOpenCase& open, std::ostream* out)
{
    *out << open.title;
}

// The archive is opened before the list, so any trouble with the list must close the archive
// again. A list of zero bytes counts as a failure and gives 0, while one with bytes but no LF
// keeps the archive open and gives 7.
const FailedOpenCase failedOpenCases[] = {
    {"ArchiveCannotBeOpened", "missing.mpq", LIST_WELL, {CALL_OPEN_ARCHIVE}},
    {"ListMissing", "one.mpq", LIST_MISSING, {CALL_OPEN_ARCHIVE, CALL_CLOSE_ARCHIVE}},
    {"ListOfZeroBytes", "one.mpq", LIST_EMPTY, {CALL_OPEN_ARCHIVE, CALL_CLOSE_ARCHIVE}},
    {"ListOpenElsewhere", "one.mpq", LIST_OPEN_ELSEWHERE, {CALL_OPEN_ARCHIVE, CALL_CLOSE_ARCHIVE}},
};

class FailedOpenTest : public ArchiveFixture, public ::testing::WithParamInterface<FailedOpenCase> {};

TEST_P(FailedOpenTest, LeavesNothingOpenAndAnEmptyHead)
{
    const FailedOpenCase& open = GetParam();
    CreateWithRecorder({"a"});
    HANDLE elsewhere = INVALID_HANDLE_VALUE;
    if (open.list == LIST_WELL || open.list == LIST_OPEN_ELSEWHERE)
        WriteScratchFile("ve_rure.txt", "a\n");
    if (open.list == LIST_EMPTY)
        WriteScratchFile("ve_rure.txt", "");
    // Another reader that shares everything still keeps the context out.
    if (open.list == LIST_OPEN_ELSEWHERE)
        elsewhere = CreateFileA(DefaultListPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);

    EXPECT_EQ(context->OpenWithList(open.archive), 0);
    // Closed after the open has been tried, so that the other reader is there for the whole
    // attempt.
    if (elsewhere != INVALID_HANDLE_VALUE)
        CloseHandle(elsewhere);

    EXPECT_EQ(CallKinds(), open.calls);
    std::vector<const RecordedCall*> closes = Calls(CALL_CLOSE_ARCHIVE);
    if (!closes.empty()) {
        // The double recognises the handle as one it gave out.
        EXPECT_TRUE(closes[0]->knownHandle) << "closes the archive it just opened";
    }
    EXPECT_EQ(context->isOpen, 0);
    EXPECT_EQ(context->openFileCount, 0u);
    ASSERT_TRUE(context->lastFileCell);
    EXPECT_EQ(*context->lastFileCell, HANDLE(0));
    // The path is stored even when the open fails.
    EXPECT_STREQ(context->archivePath, open.archive);

    // Nothing was open, so closing (at unload) closes nothing more.
    int before = recorderLog.callCount;
    DestroyContext();
    EXPECT_EQ(CallKinds(before), Kinds({CALL_UNLOADED}));
}

INSTANTIATE_TEST_SUITE_P(Opens, FailedOpenTest, ::testing::ValuesIn(failedOpenCases),
                         [](const ::testing::TestParamInfo<FailedOpenCase>& info) { return info.param.title; });

// A path that does not fit is not cut short into another archive's name,
// and nothing behind archivePath is overwritten.
TEST_F(OpenWithListTest, ArchivePathThatDoesNotFitIsNotOpened)
{
    CreateWithRecorder({"a"});
    WriteScratchFile("ve_rure.txt", "a\n");
    // Fills archivePath exactly: the last byte is left for the terminating zero.
    std::string fits(ARCHIVE_PATH_SIZE - 1, 'p');
    ASSERT_EQ(context->OpenWithList(fits.c_str()), 5);
    EXPECT_EQ(context->archivePath, fits);

    // Its first ARCHIVE_PATH_SIZE - 1 characters equal the path that has just opened, so a cut
    // path would open that archive and return 5.
    std::string tooLong = std::string(ARCHIVE_PATH_SIZE - 1, 'p') + "x.mpq";
    EXPECT_EQ(context->OpenWithList(tooLong.c_str()), 0);
    std::vector<const RecordedCall*> opens = Calls(CALL_OPEN_ARCHIVE);
    ASSERT_EQ(opens.size(), 2u);
    // The library is still asked, but with an empty path, and the archive opened before is closed
    // all the same.
    EXPECT_EQ(opens[1]->textLength, 0u);
    EXPECT_EQ(context->isOpen, 0);
    EXPECT_EQ(context->openFileCount, 0u);
    EXPECT_EQ(*context->lastFileCell, HANDLE(0));
}

// ---- Reopening, closing and unloading ----

class ReopenTest : public ArchiveFixture {};

TEST_F(ReopenTest, ClosesEveryOldMemberNewestFirstThenTheOldArchive)
{
    CreateWithRecorder({"a", "b", "c"});
    WriteScratchFile("ve_rure.txt", "a\nb\nc\n");
    ASSERT_EQ(context->OpenWithList("one.mpq"), 5);
    // Copied before the reopen, which replaces both the chain and the archive handle.
    std::vector<HANDLE> oldChain = ChainHandles();
    HANDLE oldArchive = *context->archiveCell;
    int before = recorderLog.callCount;

    context->OpenWithList("one.mpq");

    // Members go before the archive they came from, and the old archive goes before the new one is
    // opened, even when both have the same name.
    Kinds expected = {CALL_CLOSE_ARCHIVE_FILE, CALL_CLOSE_ARCHIVE_FILE, CALL_CLOSE_ARCHIVE_FILE,
                      CALL_CLOSE_ARCHIVE, CALL_OPEN_ARCHIVE, CALL_OPEN_FILE_IN_ARCHIVE,
                      CALL_OPEN_FILE_IN_ARCHIVE, CALL_OPEN_FILE_IN_ARCHIVE};
    ASSERT_EQ(CallKinds(before), expected);
    const RecordedCall* calls = &recorderLog.calls[before];
    // The chain runs from newest to oldest, so index 0 is "c", the last name in the list.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(calls[i].knownHandle);
        EXPECT_EQ(calls[i].args[0], (DWORD)(UINT_PTR)oldChain[i]);
    }
    EXPECT_STREQ(calls[0].text, "c");
    EXPECT_STREQ(calls[2].text, "a");
    EXPECT_EQ(calls[3].args[0], (DWORD)(UINT_PTR)oldArchive);
    EXPECT_EQ(context->openFileCount, 3u);
    EXPECT_EQ(ChainNames(), Names({"c", "b", "a"}));
}

// The reopen names the archive by the full path that the relative one stood
// for when it was given, wherever the current directory has gone since.
TEST_F(ReopenTest, NullReopensTheStoredArchiveWithTheReplacedList)
{
    CreateWithRecorder({"a", "b"});
    WriteScratchFile("ve_rure.txt", "a\n");
    // Names the members the other way round, so the lookups and the chain both show which list was
    // read.
    std::string other = WriteScratchFile("other list.txt", "b\na\n");
    ASSERT_EQ(context->OpenWithList("sub\\one.mpq"), 5);
    const std::string moved = scratch + "\\moved";
    ASSERT_TRUE(CreateDirectoryA(moved.c_str(), NULL));
    // From here on "sub\one.mpq" would stand for a path below the new folder.
    ASSERT_TRUE(SetCurrentDirectoryA(moved.c_str()));

    // The next open reads the list from listPath, so writing there is enough to change lists.
    std::strcpy(context->listPath, other.c_str());
    int before = recorderLog.callCount;
    EXPECT_EQ(context->OpenWithList(NULL), 5);

    std::vector<const RecordedCall*> opens = Calls(CALL_OPEN_ARCHIVE, before);
    ASSERT_EQ(opens.size(), 1u);
    // Compared without regard to case, as Windows does with paths.
    EXPECT_EQ(lstrcmpiA(opens[0]->text, (scratch + "\\sub\\one.mpq").c_str()), 0) << opens[0]->text;
    // The stored path keeps the form in which it was given; the full path goes to the library
    // alone.
    EXPECT_STREQ(context->archivePath, "sub\\one.mpq");
    EXPECT_EQ(LookedUpNames(before), Names({"b", "a"}));
    EXPECT_EQ(ChainNames(), Names({"a", "b"}));
    // The first list opened one member, and that is the one closed.
    EXPECT_EQ(Calls(CALL_CLOSE_ARCHIVE_FILE, before).size(), 1u);
}

TEST_F(ReopenTest, UnloadClosesMembersThenArchiveThenFreesTheLibrary)
{
    CreateWithRecorder({"a", "b"});
    WriteScratchFile("ve_rure.txt", "a\nb\n");
    ASSERT_EQ(context->OpenWithList("one.mpq"), 5);
    int before = recorderLog.callCount;

    DestroyContext();

    EXPECT_EQ(CallKinds(before), Kinds({CALL_CLOSE_ARCHIVE_FILE, CALL_CLOSE_ARCHIVE_FILE, CALL_CLOSE_ARCHIVE,
                                        CALL_UNLOADED}));
    EXPECT_STREQ(recorderLog.calls[before].text, "b");
    EXPECT_STREQ(recorderLog.calls[before + 1].text, "a");
    for (int i = before; i < before + 3; ++i)
        EXPECT_TRUE(recorderLog.calls[i].knownHandle);
    // The context held the last reference, so the library must have left the process.
    EXPECT_EQ(GetModuleHandleA("storm.dll"), HMODULE(0));
}

// A second Unload (the destructor's after an explicit one) neither closes
// nor frees anything again.
TEST_F(ReopenTest, UnloadTwiceFreesOnce)
{
    CreateWithRecorder({"a"});
    WriteScratchFile("ve_rure.txt", "a\n");
    ASSERT_EQ(context->OpenWithList("one.mpq"), 5);
    // A second reference keeps the library loaded after the context has freed its own. If the
    // context freed it twice, this reference would be used up and the module would be gone.
    HMODULE extra = LoadLibraryA("storm.dll");
    ASSERT_EQ(extra, context->stormModule);

    context->Unload();
    // Taken after the explicit Unload, so that what follows is the destructor's work alone.
    int before = recorderLog.callCount;
    DestroyContext();

    EXPECT_EQ(CallKinds(before), Kinds());
    EXPECT_EQ(GetModuleHandleA("storm.dll"), extra) << "the test's own reference was freed too";
    FreeLibrary(extra);
}

// ---- Size and contents ----

TEST_F(OpenWithListTest, SizeAndContentsComeFromTheLibrary)
{
    // The double uses a member's name as its contents and refuses to read "!unreadable".
    CreateWithRecorder({"a\\first.txt", "!unreadable"});
    WriteScratchFile("ve_rure.txt", "a\\first.txt\n!unreadable\n");
    ASSERT_EQ(context->OpenWithList("one.mpq"), 5);
    std::vector<HANDLE> chain = ChainHandles();
    ASSERT_EQ(chain.size(), 2u);
    // The name listed last is at the head of the chain.
    HANDLE unreadable = chain[0];
    HANDLE first = chain[1];

    int before = recorderLog.callCount;
    DWORD size = context->QueryFileSize(first);
    ASSERT_EQ(CallKinds(before), Kinds({CALL_GET_ARCHIVE_FILE_SIZE}));
    EXPECT_EQ(size, recorderLog.calls[before].result);
    EXPECT_EQ(recorderLog.calls[before].args[0], (DWORD)(UINT_PTR)first);
    EXPECT_EQ(recorderLog.calls[before].args[1], 0u);

    char buffer[64];
    // A known filler shows where the read stopped writing.
    std::memset(buffer, '#', sizeof buffer);
    before = recorderLog.callCount;
    EXPECT_EQ(context->ReadWholeFile(first, buffer, sizeof buffer), 11u);
    // "a\first.txt" is 11 bytes long; the twelfth must still be the filler, so no terminating zero
    // is added.
    EXPECT_EQ(std::string(buffer, 12), "a\\first.txt#");
    ASSERT_EQ(CallKinds(before), Kinds({CALL_READ_ARCHIVE_FILE}));
    const RecordedCall& read = recorderLog.calls[before];
    EXPECT_EQ(read.args[1], (DWORD)(UINT_PTR)buffer);
    EXPECT_EQ(read.args[2], sizeof buffer);
    // The library needs somewhere to put the number of bytes read, which is what ReadWholeFile
    // returns.
    EXPECT_NE(read.args[3], 0u);
    EXPECT_EQ(read.args[4], 0u);

    // A buffer smaller than the member is filled and no more: 4 of 11 bytes.
    EXPECT_EQ(context->ReadWholeFile(first, buffer, 4), 4u);
    // A read that fails counts as 0 bytes.
    EXPECT_EQ(context->ReadWholeFile(unreadable, buffer, sizeof buffer), 0u);
}

// ---- The default list path ----

class DefaultListPathTest : public ArchiveFixture {
protected:
    void TearDown() override
    {
        ArchiveFixture::TearDown();
        // Lies outside the scratch folder and so has to be removed here. For a test that never
        // wrote it, the call just fails.
        DeleteFileA(rootList);
    }

    const char* const rootList = "C:\\ve_rure.txt";
};

TEST_F(DefaultListPathTest, IsTheCurrentDirectoryAndVeRureTxt)
{
    CreateWithRecorder({"a"});
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_EQ(std::string(context->listPath), std::string(current) + "\\ve_rure.txt");
}

// At a drive's root the directory already ends in a backslash; the path
// keeps both and still opens the list there.
TEST_F(DefaultListPathTest, AtADriveRootKeepsTheDoubleBackslash)
{
    // Must come before the context is created, because the default list path is built then.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    CreateWithRecorder({"a"});
    EXPECT_STREQ(context->listPath, "C:\\\\ve_rure.txt");

    HANDLE list = CreateFileA(rootList, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(list, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(list, "a\n", 2, &written, NULL);
    // Opened without sharing, so the context could not read the list until this handle is closed.
    CloseHandle(list);

    EXPECT_EQ(context->OpenWithList("one.mpq"), 5);
    EXPECT_EQ(ChainNames(), Names({"a"}));
}

// A current directory that cannot be read gives no list path at all: not
// the bare "\ve_rure.txt", which would open the list at the drive's root.
// GetCurrentDirectoryA fails here through this program's own import of it,
// which the context shares.
typedef DWORD(WINAPI* GetCurrentDirectoryProc)(DWORD size, LPSTR buffer);
// The slot in the import table through which calls to GetCurrentDirectoryA go. The name is the
// 32-bit stdcall form, where 8 is the size of the two arguments in bytes.
extern "C" GetCurrentDirectoryProc currentDirectoryImport __asm__("__imp__GetCurrentDirectoryA@8");

// Fails as the real function does: it returns 0, sets the last error and leaves the buffer alone.
DWORD WINAPI FailingGetCurrentDirectory(DWORD, LPSTR)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}

void SetCurrentDirectoryImport(GetCurrentDirectoryProc proc)
{
    DWORD previous = 0;
    // The import table may lie in a read-only page, so the page is made writable for the one
    // store.
    VirtualProtect(&currentDirectoryImport, sizeof currentDirectoryImport, PAGE_READWRITE, &previous);
    currentDirectoryImport = proc;
    // VirtualProtect fails without a place for the old protection, so previous is passed for that
    // as well.
    VirtualProtect(&currentDirectoryImport, sizeof currentDirectoryImport, previous, &previous);
}

TEST_F(DefaultListPathTest, AnUnreadableCurrentDirectoryGivesNoList)
{
    // The bare "\ve_rure.txt" stands for a file on the current drive. The list is written to that
    // very place, so a context that fell back to the bare name would find it and return 5.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    HANDLE list = CreateFileA(rootList, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(list, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(list, "a\n", 2, &written, NULL);
    CloseHandle(list);

    const GetCurrentDirectoryProc real = currentDirectoryImport;
    SetCurrentDirectoryImport(FailingGetCurrentDirectory);
    CreateWithRecorder({"a"});
    // Put back before the first check, so that a failing ASSERT cannot leave the replacement in
    // place for later tests.
    SetCurrentDirectoryImport(real);

    EXPECT_STREQ(context->listPath, "");
    EXPECT_EQ(context->OpenWithList("one.mpq"), 0);
    EXPECT_EQ(context->openFileCount, 0u);
    EXPECT_TRUE(LookedUpNames().empty());
}

// ---- The cells ----

// Follows the one-word cells the context takes from the heap.
class CellTest : public ArchiveFixture {
protected:
    // Starts watching before SetUp and before any context exists. Other blocks of this size would
    // be counted too, which is why the tests compare with a number taken at their start.
    CellTest() { cells.WatchSize(sizeof(HANDLE)); }
    testsupport::HeapWatch cells;
};

TEST_F(CellTest, CellsOfAFailedOpenAreReleasedAtTheNextOpenAndAtUnload)
{
    int before = cells.Held();
    CreateWithRecorder({"a"});
    WriteScratchFile("ve_rure.txt", "a\n");

    EXPECT_EQ(context->OpenWithList("missing.mpq"), 0);
    // One cell for the archive handle and one for the head of the chain. They outlive the failed
    // open, so the head can still be read.
    EXPECT_EQ(cells.Held(), before + 2);
    EXPECT_EQ(context->OpenWithList("missing.mpq"), 0);
    // Still two: the old pair is released before or as the new one is taken, instead of adding up
    // to four.
    EXPECT_EQ(cells.Held(), before + 2);
    EXPECT_EQ(context->OpenWithList("one.mpq"), 5);
    EXPECT_EQ(cells.Held(), before + 2);
    EXPECT_EQ(context->OpenWithList("missing.mpq"), 0);
    DestroyContext();
    EXPECT_EQ(cells.Held(), before);
}

// The heap refusing either cell: no archive is opened, the head still
// reads 0, and the next open works.
TEST_F(CellTest, AFailingHeapLeavesAReadableEmptyHead)
{
    int before = cells.Held();
    CreateWithRecorder({"a"});
    WriteScratchFile("ve_rure.txt", "a\n");
    // The number says which of the next watched allocations fails: 1 is the archive cell, 2 the
    // head cell.
    for (int refused = 1; refused <= 2; ++refused) {
        SCOPED_TRACE(refused == 1 ? "archive cell refused" : "head cell refused");
        int calls = recorderLog.callCount;
        cells.FailAllocation(refused);
        EXPECT_EQ(context->OpenWithList("one.mpq"), 0);
        // 0 ends the refusing, so the open at the end of the round gets its cells.
        cells.FailAllocation(0);
        EXPECT_EQ(Calls(CALL_OPEN_ARCHIVE, calls).size(), 0u);
        EXPECT_EQ(context->isOpen, 0);
        EXPECT_EQ(context->openFileCount, 0u);
        ASSERT_TRUE(context->lastFileCell);
        EXPECT_EQ(*context->lastFileCell, HANDLE(0));
        // No watched cell is left, not even the archive cell that was granted in the second round,
        // and yet lastFileCell can be read. In that round the cells of the first round's good open
        // have been released as well.
        EXPECT_EQ(cells.Held(), before);

        EXPECT_EQ(context->OpenWithList("one.mpq"), 5);
        EXPECT_EQ(ChainNames(), Names({"a"}));
    }
    DestroyContext();
    EXPECT_EQ(cells.Held(), before);
}

// ---- Binding storm.dll ----

class LoadTest : public ArchiveFixture {};

TEST_F(LoadTest, BindsEachEntryPointToItsOrdinal)
{
    CreateWithRecorder({});
    HMODULE module = context->stormModule;
    EXPECT_EQ(context->loadProblem[0], 0);
    // MAKEINTRESOURCEA makes GetProcAddress look the function up by ordinal instead of by name.
    EXPECT_EQ((void*)context->openArchive, (void*)GetProcAddress(module, MAKEINTRESOURCEA(266)));
    EXPECT_EQ((void*)context->openFileInArchive, (void*)GetProcAddress(module, MAKEINTRESOURCEA(268)));
    EXPECT_EQ((void*)context->getArchiveFileSize, (void*)GetProcAddress(module, MAKEINTRESOURCEA(265)));
    EXPECT_EQ((void*)context->readArchiveFile, (void*)GetProcAddress(module, MAKEINTRESOURCEA(269)));
    EXPECT_EQ((void*)context->closeArchiveFile, (void*)GetProcAddress(module, MAKEINTRESOURCEA(253)));
    EXPECT_EQ((void*)context->closeArchive, (void*)GetProcAddress(module, MAKEINTRESOURCEA(252)));
    // Two null pointers would compare equal as well, so this one is also checked by itself.
    EXPECT_NE((void*)context->openArchive, (void*)0);
    EXPECT_EQ(context->isOpen, 0);
}

struct UnboundCase {
    const char* title;
    const char* folder;  // the library the context finds
    int entryPointsBound;  // in binding order, before the first one lacking
    const char* problem;
};

void PrintTo(const UnboundCase& unbound, std::ostream* out)
{
    *out << unbound.title;
}

// Binding goes through 266, 268, 265, 269, 253 and 252 and stops at the first one lacking. With
// 265 and 253 missing, 266 and 268 are bound, which makes 2, and the message names 265 alone.
const UnboundCase unboundCases[] = {
    {"NoLibrary", "no-library", 0, "storm.dll was not found or could not be loaded."},
    {"LacksTheFirstOrdinal", "lacks-266", 0, "storm.dll lacks ordinal 266."},
    // 269 is there, but binding stops at 265.
    {"LacksTwoStopsAtTheFirst", "lacks-265-253", 2, "storm.dll lacks ordinal 265."},
    {"LacksTheLastOrdinal", "lacks-252", 5, "storm.dll lacks ordinal 252."},
};

class UnboundTest : public ArchiveFixture, public ::testing::WithParamInterface<UnboundCase> {};

// Without all six entry points nothing is ever called, yet every open
// leaves a readable empty head and the path it was given.
TEST_P(UnboundTest, CallsNothingAndLeavesAnEmptyHead)
{
    const UnboundCase& unbound = GetParam();
    // A folder with no library in it gives the first case. When an earlier run has made it, the
    // call fails and changes nothing.
    CreateDirectoryA((programFolder + "\\no-library").c_str(), NULL);
    CreateContext(unbound.folder);
    WriteScratchFile("ve_rure.txt", "a\n");
    std::memset(&recorderLog, 0, sizeof recorderLog);
    // A library that lacks an ordinal stays loaded, so the recorder is attached by hand to show
    // that none of the bound functions is called.
    if (context->stormModule) {
        RecorderAttachProc attach = reinterpret_cast<RecorderAttachProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(context->stormModule, "RecorderAttach")));
        ASSERT_TRUE(attach);
        attach(&recorderLog);
    }

    EXPECT_STREQ(context->loadProblem, unbound.problem);
    // Listed in binding order, so the index can be compared with the number bound. Pointers bound
    // before the gap keep their values, which means that one of them being set does not make the
    // context usable.
    void* entryPoints[6] = {(void*)context->openArchive, (void*)context->openFileInArchive,
                            (void*)context->getArchiveFileSize, (void*)context->readArchiveFile,
                            (void*)context->closeArchiveFile, (void*)context->closeArchive};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(entryPoints[i] != 0, i < unbound.entryPointsBound) << "entry point " << i;

    // The second round passes NULL, which stands for the stored path, so archivePath must still
    // read "one.mpq".
    for (LPCSTR path : {"one.mpq", (LPCSTR)NULL}) {
        EXPECT_EQ(context->OpenWithList(path), 0);
        EXPECT_STREQ(context->archivePath, "one.mpq");
        EXPECT_EQ(context->isOpen, 0);
        EXPECT_EQ(context->openFileCount, 0u);
        ASSERT_TRUE(context->lastFileCell);
        EXPECT_EQ(*context->lastFileCell, HANDLE(0));
    }
    char buffer[8];
    // With no library to ask, the size and the number of bytes read are both 0.
    EXPECT_EQ(context->QueryFileSize(HANDLE(0)), 0u);
    EXPECT_EQ(context->ReadWholeFile(HANDLE(0), buffer, sizeof buffer), 0u);
    // Must come before the log is compared, as the unloading is the one call expected in it.
    DestroyContext();

    Kinds unloaded;
    // Where no library was loaded there is nothing to unload, and the log stays empty.
    if (std::strcmp(unbound.folder, "no-library") != 0)
        unloaded.push_back(CALL_UNLOADED);
    EXPECT_EQ(CallKinds(), unloaded);
}

INSTANTIATE_TEST_SUITE_P(Libraries, UnboundTest, ::testing::ValuesIn(unboundCases),
                         [](const ::testing::TestParamInfo<UnboundCase>& info) { return info.param.title; });

}  // namespace
