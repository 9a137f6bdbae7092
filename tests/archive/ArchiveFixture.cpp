// The archive context tests' fixture (see ArchiveFixture.h).
#include "ArchiveFixture.h"

#include "archive/StormFileRecord.h"

#include <algorithm>
#include <cstring>

// Builds and tears down the ArchiveContext under test, and turns the double's raw log into lists
// that tests can compare. The DLL search folder is set before each context is made, because it
// decides which storm.dll the context finds. With the recorder, the log is cleared and scripted
// before it is attached, so a test reads calls from index 0. The readers filter recorderLog by
// kind, and the chain readers check each handle against that log before following it.
RecorderLog recorderLog;

void ArchiveFixture::SetUp()
{
    programFolder = testsupport::ProgramFolder();
    scratchFolder.reset(new testsupport::ScratchFolder("archive"));
    scratch = scratchFolder->Path();
}

void ArchiveFixture::TearDown()
{
    DestroyContext();
    // NULL restores the default search order. The setting belongs to the whole process, so a
    // folder chosen here would otherwise carry over into the next test.
    SetDllDirectoryA(NULL);
    scratchFolder.reset();
}

void ArchiveFixture::CreateContext(const std::string& libraryFolder)
{
    DestroyContext();
    std::string folder = programFolder + "\\" + libraryFolder;
    ASSERT_TRUE(SetDllDirectoryA(folder.c_str())) << folder;
    context = new ArchiveContext;
}

void ArchiveFixture::CreateWithRecorder(const std::vector<std::string>& held)
{
    CreateContext("recorder");
    ASSERT_TRUE(context->stormModule) << "no recording storm.dll in " << programFolder << "\\recorder";
    // Cleared only after CreateContext, because deleting an earlier context can still write calls
    // into the log.
    std::memset(&recorderLog, 0, sizeof recorderLog);
    // The script stores bare c_str pointers, so the strings must live in a member that lasts as
    // long as the double may compare against them.
    heldNames = held;
    for (size_t i = 0; i < heldNames.size() && i < RECORDER_MAX_NAMES; ++i)
        recorderLog.script.heldNames[i] = heldNames[i].c_str();
    recorderLog.script.heldCount = static_cast<int>(std::min<size_t>(heldNames.size(), RECORDER_MAX_NAMES));
    // Both results count as success but differ from each other and from TRUE, so a test can tell
    // which one reached it.
    recorderLog.script.openArchiveResult = 7;
    recorderLog.script.openFileResult = 5;
    recorderLog.script.missingArchive = "missing.mpq";
    RecorderAttachProc attach =
        reinterpret_cast<RecorderAttachProc>(reinterpret_cast<void (*)()>(
            GetProcAddress(context->stormModule, "RecorderAttach")));
    ASSERT_TRUE(attach);
    // Until this call the double has no log: it records nothing and refuses to open archives or
    // members.
    attach(&recorderLog);
}

void ArchiveFixture::DestroyContext()
{
    delete context;
    // Nulling the pointer makes a second call harmless, as when a test destroys the context itself
    // and TearDown follows.
    context = nullptr;
}

std::string ArchiveFixture::WriteScratchFile(const std::string& name, const std::string& bytes)
{
    std::string path = scratch + "\\" + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    // Empty input skips the write, but CREATE_ALWAYS has already made or truncated the file, so an
    // empty file is left.
    if (!bytes.empty()) {
        EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL));
    }
    CloseHandle(file);
    return path;
}

// The pointers lead into recorderLog and go stale once CreateWithRecorder clears it. Passing an
// earlier callCount as fromCall, say 4, leaves out calls 0 to 3.
std::vector<const RecordedCall*> ArchiveFixture::Calls(int kind, int fromCall) const
{
    std::vector<const RecordedCall*> calls;
    for (int i = fromCall; i < recorderLog.callCount; ++i) {
        if (recorderLog.calls[i].kind == kind)
            calls.push_back(&recorderLog.calls[i]);
    }
    return calls;
}

std::vector<int> ArchiveFixture::CallKinds(int fromCall) const
{
    std::vector<int> kinds;
    for (int i = fromCall; i < recorderLog.callCount; ++i)
        kinds.push_back(recorderLog.calls[i].kind);
    return kinds;
}

// Failed lookups are included, since the double keeps the name before it decides whether it holds
// it.
std::vector<std::string> ArchiveFixture::LookedUpNames(int fromCall) const
{
    std::vector<std::string> names;
    for (const RecordedCall* call : Calls(CALL_OPEN_FILE_IN_ARCHIVE, fromCall))
        names.push_back(call->text);
    return names;
}

// Gathers the handles the double gave, then follows nextFile from the head cell for openFileCount
// steps. If A, B and C were opened in that order, the walk gives C, B, A. A null, junk or spoiled
// link is not among the given handles, so the walk reports it and stops before reading through it.
std::vector<HANDLE> ArchiveFixture::ChainHandles() const
{
    std::vector<HANDLE> given;
    for (const RecordedCall* call : Calls(CALL_OPEN_FILE_IN_ARCHIVE))
        if (call->handleGiven)
            given.push_back(call->handleGiven);

    std::vector<HANDLE> chain;
    HANDLE file = *context->lastFileCell;
    for (DWORD i = 0; i < context->openFileCount; ++i) {
        if (std::find(given.begin(), given.end(), file) == given.end()) {
            ADD_FAILURE() << "member " << i << " of the chain is " << file << ", not a handle the library gave";
            break;
        }
        chain.push_back(file);
        file = static_cast<const StormFileRecord*>(file)->nextFile;
    }
    return chain;
}

std::vector<std::string> ArchiveFixture::ChainNames() const
{
    std::vector<std::string> names;
    for (HANDLE file : ChainHandles())
        names.push_back(static_cast<const StormFileRecord*>(file)->fileName);
    return names;
}
