// The malformed-archive and damaged-piece tables over the reader core
// itself, natively, where ASan and UBSan watch every read and write of it.
#include "tests/reliability/DamagedPieces.h"
#include "tests/reliability/MalformedHarness.h"
#include "tests/support/TestSupport.h"

#include "storm/ByteSource.h"
#include "storm/MemberReader.h"
#include "storm/MpqArchive.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Adapts the storm reader core to the harness interface. OpenArchive builds a file source and an
// archive on top of it; OpenMember looks up a block entry and keeps it with the name, and
// ReadMember hands both to the core's read function. An open member is thus just those two saved
// values, valid while the archive stays open.
class CoreReader : public reliability::ReaderUnderTest {
public:
    bool OpenArchive(const std::string& path) override {
        source_.reset(new storm::FileSource);
        archive_.reset(new storm::Archive);
        // A failed open drops both objects here, because the harness calls CloseArchive only after
        // a successful one.
        if (source_->Open(path.c_str()) && archive_->Open(source_.get())) return true;
        CloseArchive();
        return false;
    }
    bool OpenMember(const char* name, uint32_t* size) override {
        if (!archive_->Find(name, &block_)) return false;
        name_ = name;
        *size = block_.size;
        return true;
    }
    bool ReadMember(uint8_t* out, uint32_t count, uint32_t* read) override {
        *read = 0;
        // Success is all or nothing: `read` becomes `count` on Ok and stays 0 on any other result.
        if (storm::ReadMember(*source_, block_, archive_->SectorShift(), name_.c_str(), out, count) !=
            storm::ReadResult::Ok)
            return false;
        *read = count;
        return true;
    }
    void CloseMember() override { name_.clear(); }
    void CloseArchive() override {
        // The archive was opened on a raw pointer to the source, so it is destroyed first.
        archive_.reset();
        source_.reset();
    }

private:
    std::unique_ptr<storm::FileSource> source_;
    std::unique_ptr<storm::Archive> archive_;
    storm::BlockEntry block_{};
    std::string name_;
};

TEST(MalformedArchives, CoreOpensWhatItMayAndReadsExactBytesOrNothing) {
    testsupport::ScratchFolder folder("malformed");
    CoreReader reader;
    reliability::CheckAllMalformedArchives(reader, folder.File("case.mpq"));
}

TEST(DamagedPieces, CoreFailsEveryReadThatReachesADamagedPiece) {
    testsupport::ScratchFolder folder("damaged");
    CoreReader reader;
    reliability::CheckDamagedPieces(reader, folder.File("case.mpq"));
}

}  // namespace
