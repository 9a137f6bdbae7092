// The malformed-archive and damaged-piece tables through the real
// storm.dll, bound by ordinal as the application binds it: the same
// outcomes as the reader core's, no handle left open, and the archive file
// untouched.
#include "tests/reliability/DamagedPieces.h"
#include "tests/reliability/MalformedHarness.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/win32/StormBinding.h"

#include <gtest/gtest.h>

namespace {

using testsupport::StormBinding;

// Adapts the functions bound from storm.dll to the harness interface. The archive handle from
// OpenArchive is used to open a member, and the member's handle is then used for its size, its
// reads and its close. One handle of each kind is kept, so a member must be closed before the next
// is opened.
class StormReader : public reliability::ReaderUnderTest {
public:
    // Only a reference is kept, so the binding must outlive the reader; the tests declare it
    // first.
    explicit StormReader(const StormBinding& storm) : storm_(storm) {}
    bool OpenArchive(const std::string& path) override {
        archive_ = NULL;
        return storm_.openArchive(path.c_str(), 0, 0, &archive_) != 0;
    }
    bool OpenMember(const char* name, uint32_t* size) override {
        file_ = NULL;
        if (!storm_.openFileInArchive(archive_, name, 0, &file_)) return false;
        *size = storm_.getArchiveFileSize(file_, NULL);
        return true;
    }
    bool ReadMember(uint8_t* out, uint32_t count, uint32_t* read) override {
        // If a failed call leaves the count alone, this marker reaches the harness, which expects
        // 0 and reports it.
        DWORD got = 0xDEADBEEF;
        const bool ok = storm_.readArchiveFile(file_, out, count, &got, NULL) != 0;
        *read = got;
        return ok;
    }
    void CloseMember() override { storm_.closeArchiveFile(file_); }
    void CloseArchive() override { storm_.closeArchive(archive_); }

private:
    const StormBinding& storm_;
    HANDLE archive_ = NULL;
    HANDLE file_ = NULL;
};

TEST(MalformedArchives, StormDllOpensWhatItMayAndReadsExactBytesOrNothing) {
    testsupport::ScratchFolder folder("malformed");
    StormBinding storm;
    ASSERT_TRUE(storm.Load(testsupport::ProgramFolder() + "\\storm.dll"));
    StormReader reader(storm);
    // The handle count is taken after each row, so a handle left open is reported against the
    // archive that caused it.
    reliability::CheckAllMalformedArchives(reader, folder.File("case.mpq"), reliability::OpenHandleCount);
}

TEST(DamagedPieces, StormDllFailsEveryReadThatReachesADamagedPiece) {
    testsupport::ScratchFolder folder("damaged");
    StormBinding storm;
    ASSERT_TRUE(storm.Load(testsupport::ProgramFolder() + "\\storm.dll"));
    StormReader reader(storm);
    reliability::CheckDamagedPieces(reader, folder.File("case.mpq"));
}

}  // namespace
