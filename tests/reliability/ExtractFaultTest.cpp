// Faults while extracting, through the real main window's Extract: a member
// that fails to decode, a disk that fills in the middle of a write, a target
// folder that cannot be written. No partial file is left, no handle stays
// open, the rows behind go on, nothing is asked, and the archive is as the
// writer made it. The full and the read-only disk are drives that the test's
// wrapper (with-test-drives.sh) mounts and names in LINDREL_FULL_DRIVE and
// LINDREL_READONLY_DRIVE; without them those tests skip, saying why.
#include "tests/reliability/LindrelHost.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/win32/ModalWatch.h"

#include "app/resource.h"
#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

typedef std::vector<uint8_t> Bytes;
using testsupport::MakeMember;

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

class ExtractFaultTest : public ::testing::Test {
protected:
    // Listed first, big, bad, last: in either row order a sound row comes
    // after the big and the bad one.
    void SetUp() override {
        members = {MakeMember("docs\\first.txt", mpqwriter::TestBytes(5000, 1, true), mpqwriter::Packing::Zlib),
                   MakeMember("data\\big.bin", mpqwriter::TestBytes(3u << 20, 2, true), mpqwriter::Packing::Zlib),
                   MakeMember("broken\\bad.txt", mpqwriter::TestBytes(9000, 3, true), mpqwriter::Packing::Zlib),
                   MakeMember("last.txt", mpqwriter::TestBytes(3000, 4, false), mpqwriter::Packing::Stored)};
        mpqwriter::Layout layout;
        archive = mpqwriter::BuildArchive(members, mpqwriter::Options(), &layout);
        ASSERT_FALSE(archive.empty());
        // bad.txt's second sector: its method byte stays, its deflate data is junk.
        const std::vector<uint32_t>& table = layout.sectorTables[2];
        ASSERT_GE(table.size(), 3u);
        for (uint32_t at = table[1] + 1; at < table[2]; ++at) archive[size_t(layout.memberOffsets[2] + at)] = 0x5A;
        ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("dezazov.mpq"), archive));
        ASSERT_TRUE(reliability::WriteTextFile(
            folder.File("ve_rure.txt"), "docs\\first.txt\r\ndata\\big.bin\r\nbroken\\bad.txt\r\nlast.txt\r\n"));

        ASSERT_TRUE(host.Open());
        ASSERT_EQ(host.RowCount(), 4);
        const std::vector<std::string> names = host.Names();
        const size_t big = std::find(names.begin(), names.end(), "big.bin") - names.begin();
        const size_t bad = std::find(names.begin(), names.end(), "bad.txt") - names.begin();
        ASSERT_TRUE(big < 3 && bad < 3) << "no sound row comes after the failing ones";
    }
    void TearDown() override {
        host.Close();
        SetCurrentDirectoryA(folder.Path().c_str());
        Bytes after;
        ASSERT_TRUE(testsupport::ReadFileBytes(folder.File("dezazov.mpq"), &after));
        EXPECT_TRUE(after == archive) << "the archive file changed";
    }

    // Extracts every row into `target` (made the current directory, as a
    // user's dialog would leave it) and gives the folder's names after.
    std::vector<std::string> ExtractAllInto(const std::string& target) {
        EXPECT_TRUE(SetCurrentDirectoryA(target.c_str())) << target;
        host.SelectAllRows();
        const int handlesBefore = reliability::OpenHandleCount();
        {
            testsupport::ModalWatch boxes;
            host.Command(IDM_EXTRACT);
            EXPECT_TRUE(boxes.Seen().empty()) << "a box was shown: " << boxes.Seen()[0].text;
        }
        EXPECT_EQ(reliability::OpenHandleCount(), handlesBefore) << "extraction left handles open";
        SetCurrentDirectoryA(folder.Path().c_str());
        return FolderNames(target);
    }

    void ExpectWhole(const std::string& path, size_t member) {
        Bytes onDisk;
        EXPECT_TRUE(testsupport::ReadFileBytes(path, &onDisk)) << path;
        EXPECT_TRUE(onDisk == members[member].data) << path;
    }

    // The drive the wrapper made, or empty with the reason in `why`.
    static std::string TestDrive(const char* variable, std::string* why) {
        const char* missing = std::getenv("LINDREL_TEST_DRIVES_MISSING");
        const char* drive = std::getenv(variable);
        if (drive && *drive) return std::string(drive) + "\\";
        *why = missing ? missing : "runs as reliability_gui_tests_with_drives, which mounts the drive";
        return "";
    }

    testsupport::ScratchFolder folder{"extract"};
    std::vector<mpqwriter::Member> members;
    Bytes archive;
    reliability::LindrelHost host;
};

TEST_F(ExtractFaultTest, AMemberThatFailsToDecodeLeavesNoFileAndTheNextRowsGoOn) {
    testsupport::ScratchFolder target("target");
    EXPECT_EQ(ExtractAllInto(target.Path()), (std::vector<std::string>{"big.bin", "first.txt", "last.txt"}));
    ExpectWhole(target.File("first.txt"), 0);
    ExpectWhole(target.File("big.bin"), 1);
    ExpectWhole(target.File("last.txt"), 3);
}

TEST_F(ExtractFaultTest, ADiskThatFillsMidWriteLeavesNoPartialFile) {
    std::string why;
    const std::string drive = TestDrive("LINDREL_FULL_DRIVE", &why);
    if (drive.empty()) GTEST_SKIP() << why;
    ULARGE_INTEGER freeBytes = {};
    ASSERT_TRUE(GetDiskFreeSpaceExA(drive.c_str(), &freeBytes, NULL, NULL)) << drive;
    ASSERT_LT(freeBytes.QuadPart, members[1].data.size()) << "the small disk holds big.bin whole";
    ASSERT_GT(freeBytes.QuadPart, 64u * 1024) << "the small disk is already full";
    ASSERT_TRUE(FolderNames(drive).empty()) << drive << " is not empty";

    EXPECT_EQ(ExtractAllInto(drive), (std::vector<std::string>{"first.txt", "last.txt"}));
    ExpectWhole(drive + "first.txt", 0);
    ExpectWhole(drive + "last.txt", 3);
    DeleteFileA((drive + "first.txt").c_str());
    DeleteFileA((drive + "last.txt").c_str());
}

TEST_F(ExtractFaultTest, AFolderThatCannotBeWrittenGetsNothingAndNothingIsAsked) {
    std::string why;
    const std::string drive = TestDrive("LINDREL_READONLY_DRIVE", &why);
    if (drive.empty()) GTEST_SKIP() << why;
    HANDLE probe = CreateFileA((drive + "probe.txt").c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        DeleteFileA((drive + "probe.txt").c_str());
        FAIL() << drive << " can be written";
    }
    EXPECT_TRUE(ExtractAllInto(drive).empty());
}

}  // namespace
