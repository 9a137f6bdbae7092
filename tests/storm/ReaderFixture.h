// Opens archives from our writer over the reader core's memory source and
// reads members with guard bytes behind the caller's count.
#ifndef TESTS_STORM_READERFIXTURE_H
#define TESTS_STORM_READERFIXTURE_H

#include "storm/MemberReader.h"
#include "storm/MpqArchive.h"
#include "tools/MpqWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace readertest {

// An archive's bytes with an archive opened over them.
class OpenedArchive {
public:
    explicit OpenedArchive(std::vector<uint8_t> bytes);
    bool opened() const { return opened_; }
    const storm::Archive& archive() const { return archive_; }

    bool Find(const std::string& name, storm::BlockEntry* block = nullptr) const;
    // Looks `name` up and reads `count` bytes of it (all when count is -1,
    // at most 16 MiB).
    // The result is ReadResult::Ok only with the bytes in `out`; a lookup
    // failure gives Corrupt and `found` false. Fails the test if anything is
    // written past the count.
    storm::ReadResult Read(const std::string& name, std::vector<uint8_t>* out, int64_t count = -1,
                           bool* found = nullptr);

private:
    std::vector<uint8_t> bytes_;
    storm::MemorySource source_;
    storm::Archive archive_;
    bool opened_ = false;
};

}  // namespace readertest

#endif
