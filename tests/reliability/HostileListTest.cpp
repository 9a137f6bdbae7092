// Hostile list files through the real ArchiveContext and the real storm.dll:
// noise, 100 MiB without a line end, lines at and past the buffer, zero
// bytes inside lines, a folder where the list should be, and a list another
// process holds. The walk ends cleanly with the members it found, leaves no
// handle open, and the archive stays as the writer made it.
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestSupport.h"

#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"
#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

typedef std::vector<uint8_t> Bytes;

const std::string name299(299, 'n');
const std::string name300(300, 'n');

std::vector<mpqwriter::Member> ArchiveMembers() {
    std::vector<mpqwriter::Member> members;
    const char* const names[] = {"a.txt", "dir\\b.bin", "c.wav"};
    uint32_t seed = 1;
    for (const char* name : names) {
        members.push_back(testsupport::MakeMember(name, mpqwriter::TestBytes(1000 * seed, seed, true),
                                                  mpqwriter::Packing::Zlib));
        ++seed;
    }
    members.push_back(testsupport::MakeMember(name299, mpqwriter::TestBytes(299, 9, false)));
    return members;
}

// Deterministic noise with every byte value, line ends included.
std::string Noise(size_t size, uint32_t seed) {
    const Bytes bytes = mpqwriter::TestBytes(size, seed, false);
    return std::string(bytes.begin(), bytes.end());
}

class HostileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive = mpqwriter::BuildArchive(ArchiveMembers(), mpqwriter::Options());
        ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("test.mpq"), archive));
        context = new ArchiveContext;
        ASSERT_TRUE(context->stormModule) << "no storm.dll beside the test program";
        // A first open, so that what the library sets up once is counted.
        ASSERT_TRUE(reliability::WriteTextFile(folder.File("warm.txt"), "a.txt\n"));
        OpenWithList("warm.txt");
        context->CloseAll();
        handlesBefore = reliability::OpenHandleCount();
    }
    void TearDown() override {
        delete context;
        Bytes after;
        ASSERT_TRUE(testsupport::ReadFileBytes(folder.File("test.mpq"), &after));
        EXPECT_TRUE(after == archive) << "the archive file changed";
    }

    int OpenWithList(const std::string& listName) {
        lstrcpynA(context->listPath, folder.File(listName).c_str(), ARCHIVE_PATH_SIZE);
        return context->OpenWithList("test.mpq");
    }

    // The chain's names, oldest first (the list's order), each member read
    // whole and compared with what the writer put in.
    std::vector<std::string> FoundNames() {
        std::vector<std::string> names;
        const std::vector<mpqwriter::Member> members = ArchiveMembers();
        HANDLE file = *context->lastFileCell;
        for (DWORD i = 0; i < context->openFileCount && file; ++i) {
            const StormFileRecord* record = static_cast<const StormFileRecord*>(file);
            names.insert(names.begin(), record->fileName);
            for (const mpqwriter::Member& m : members) {
                if (m.name != record->fileName) continue;
                Bytes bytes(m.data.size());
                EXPECT_EQ(context->ReadWholeFile(file, bytes.data(), DWORD(bytes.size())), m.data.size());
                EXPECT_TRUE(bytes == m.data) << m.name;
            }
            file = record->nextFile;
        }
        return names;
    }

    // Everything closed, nothing left behind.
    void ExpectAllClosed() {
        context->CloseAll();
        EXPECT_EQ(reliability::OpenHandleCount(), handlesBefore) << "handles left open";
    }

    testsupport::ScratchFolder folder{"lists"};
    Bytes archive;
    ArchiveContext* context = nullptr;
    int handlesBefore = 0;
};

struct HostileList {
    const char* what;
    std::function<std::string()> bytes;
    std::vector<std::string> found;  // in the list's order
};

void PrintTo(const HostileList& list, std::ostream* out) { *out << list.what; }

const HostileList hostileLists[] = {
    {"binary noise", [] { return Noise(1 << 20, 7); }, {}},
    {"binary noise around listed names",
     [] { return Noise(300000, 8) + "\na.txt\n" + Noise(300000, 9) + "\r\n" + name299 + "\r\n" + Noise(5000, 10); },
     {"a.txt", name299}},
    {"100 MiB without a line end", [] { return std::string(100u << 20, 'a'); }, {}},
    {"100 MiB without a line end, then a name",
     [] { return name299 + std::string(100u << 20, 'x') + "\nc.wav\n"; }, {"c.wav"}},
    {"a line of 299 bytes", [] { return name299 + "\n"; }, {name299}},
    {"a line of 300 bytes whose first 299 name a member", [] { return name300 + "\na.txt\n"; }, {"a.txt"}},
    {"a line of 10,000 bytes whose first 299 name a member",
     [] { return name299 + std::string(10000 - 299, 'n') + "\na.txt\n"; }, {"a.txt"}},
    {"a line of 10,000 bytes that starts with a name",
     [] { return "a.txt" + std::string(10000 - 5, ' ') + "\nc.wav\n"; }, {"c.wav"}},
    {"a line of 10,000 CRs around a name", [] { return std::string(5000, '\r') + "a.txt" + std::string(5000, '\r') + "\n"; },
     {"a.txt"}},
    // The library would take each name only up to its zero byte.
    {"zero bytes inside lines",
     [] {
         return std::string("a.txt\0junk\n\0c.wav\ndir\\b\0.bin\nc.wav\0\n", 36) + std::string(299, '\0') +
                "\nc.wav\n";
     },
     {"c.wav"}},
    {"a line of 299 zero bytes then a name", [] { return std::string(299, '\0') + "c.wav\n"; }, {}},
};

class HostileListWalk : public HostileListTest, public ::testing::WithParamInterface<HostileList> {};

TEST_P(HostileListWalk, EndsCleanlyWithTheMembersFound) {
    const HostileList& list = GetParam();
    ASSERT_TRUE(reliability::WriteTextFile(folder.File("hostile.txt"), list.bytes()));
    OpenWithList("hostile.txt");
    EXPECT_EQ(context->isOpen, 1);
    EXPECT_EQ(FoundNames(), list.found);
    EXPECT_EQ(context->openFileCount, list.found.size());
    ExpectAllClosed();
}

INSTANTIATE_TEST_SUITE_P(Lists, HostileListWalk, ::testing::ValuesIn(hostileLists),
                         [](const ::testing::TestParamInfo<HostileList>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Each success counts as a member of its own, so a list can open one member
// a million times: the walk, the chain and the closing all go through.
TEST_F(HostileListTest, OneNameAMillionTimesOpensAMillionMembers) {
    const size_t lines = 1000000;
    std::string list;
    list.reserve(lines * 7);
    for (size_t i = 0; i < lines; ++i) list += (i % 2 ? "a.txt\r\n" : "A.TXT\n");
    ASSERT_TRUE(reliability::WriteTextFile(folder.File("million.txt"), list));
    OpenWithList("million.txt");
    ASSERT_EQ(context->openFileCount, lines);
    HANDLE file = *context->lastFileCell;
    size_t chained = 0;
    for (; chained < lines && file; ++chained) {
        const StormFileRecord* record = static_cast<const StormFileRecord*>(file);
        if (lstrcmpiA(record->fileName, "a.txt") != 0) break;
        file = record->nextFile;
    }
    EXPECT_EQ(chained, lines);
    ExpectAllClosed();
}

// After a list that cannot be read, the context is Failed with nothing open.
void ExpectFailed(ArchiveContext* context) {
    EXPECT_EQ(context->isOpen, 0);
    EXPECT_EQ(context->openFileCount, 0u);
    ASSERT_TRUE(context->lastFileCell);
    EXPECT_EQ(*context->lastFileCell, HANDLE(0));
}

TEST_F(HostileListTest, AListThatIsAFolderLeavesNothingOpen) {
    ASSERT_TRUE(CreateDirectoryA(folder.File("folder.txt").c_str(), NULL));
    EXPECT_EQ(OpenWithList("folder.txt"), 0);
    ExpectFailed(context);
    EXPECT_EQ(reliability::OpenHandleCount(), handlesBefore) << "the archive was not closed again";

    ASSERT_TRUE(reliability::WriteTextFile(folder.File("good.txt"), "c.wav\na.txt\n"));
    OpenWithList("good.txt");
    EXPECT_EQ(FoundNames(), (std::vector<std::string>{"c.wav", "a.txt"}));
    ExpectAllClosed();
}

// Another process opens the list without sharing and holds it until told.
class ListHolder {
public:
    explicit ListHolder(const std::string& path) {
        release = CreateEventA(NULL, TRUE, FALSE, NULL);
        ready = CreateEventA(NULL, TRUE, FALSE, NULL);
        SetHandleInformation(release, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        SetHandleInformation(ready, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        std::string command = "\"" + testsupport::ProgramFolder() + "\\reliability_file_holder.exe\" \"" + path +
                              "\" " + std::to_string(reinterpret_cast<UINT_PTR>(ready)) + " " +
                              std::to_string(reinterpret_cast<UINT_PTR>(release));
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        ZeroMemory(&process, sizeof process);
        started = CreateProcessA(NULL, line.data(), NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process) &&
                  WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0;
    }
    ~ListHolder() {
        Release();
        CloseHandle(release);
        CloseHandle(ready);
    }
    void Release() {
        if (!process.hProcess) return;
        SetEvent(release);
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        process.hProcess = NULL;
    }
    bool started = false;

private:
    HANDLE release, ready;
    PROCESS_INFORMATION process;
};

TEST_F(HostileListTest, AListLockedByAnotherProcessLeavesNothingOpen) {
    ASSERT_TRUE(reliability::WriteTextFile(folder.File("locked.txt"), "a.txt\nc.wav\n"));
    {
        ListHolder holder(folder.File("locked.txt"));
        ASSERT_TRUE(holder.started) << "the holding process did not start";
        EXPECT_EQ(OpenWithList("locked.txt"), 0);
        ExpectFailed(context);
        // The holder's own two events are ours until it ends.
        EXPECT_EQ(reliability::OpenHandleCount(), handlesBefore + 4) << "the archive was not closed again";
    }
    OpenWithList("locked.txt");
    EXPECT_EQ(FoundNames(), (std::vector<std::string>{"a.txt", "c.wav"}));
    ExpectAllClosed();
}

}  // namespace
