// The reader fixture.
#include "tests/storm/ReaderFixture.h"

#include <gtest/gtest.h>

namespace readertest {

// source_ is given a pointer into bytes_, so bytes_ must be declared, and so initialised, before
// it.
OpenedArchive::OpenedArchive(std::vector<uint8_t> bytes)
    : bytes_(std::move(bytes)), source_(bytes_.data(), bytes_.size()) {
    opened_ = archive_.Open(&source_);
}

bool OpenedArchive::Find(const std::string& name, storm::BlockEntry* block) const {
    storm::BlockEntry ignored;
    // With no open archive this is false before archive_ is asked anything.
    return opened_ && archive_.Find(name.c_str(), block ? block : &ignored);
}

storm::ReadResult OpenedArchive::Read(const std::string& name, std::vector<uint8_t>* out, int64_t count,
                                      bool* found) {
    out->clear();
    storm::BlockEntry block;
    const bool present = Find(name, &block);
    if (found) *found = present;
    if (!present) return storm::ReadResult::Corrupt;
    // Claimed sizes of gigabytes are read in part: the reader must still refuse them.
    const uint32_t largest = 1u << 24;
    const uint32_t whole = block.size < largest ? block.size : largest;
    // An explicit count is not limited to the member's size; callers choose one that fits.
    const uint32_t wanted = count < 0 ? whole : uint32_t(count);
    const size_t guard = 32;
    // The sum is made in size_t so it cannot wrap at 32 bits.
    std::vector<uint8_t> buffer(size_t(wanted) + guard, 0xA5);
    const storm::ReadResult result =
        storm::ReadMember(source_, block, archive_.SectorShift(), name.c_str(), buffer.data(), wanted);
    // Checked for failed reads too, as they must not write past the count either.
    for (size_t i = wanted; i < buffer.size(); ++i) {
        if (buffer[i] != 0xA5) {
            ADD_FAILURE() << name << ": written past the count at " << i;
            break;
        }
    }
    // On failure `out` stays empty, so partly written bytes never reach a test.
    if (result == storm::ReadResult::Ok) out->assign(buffer.begin(), buffer.begin() + wanted);
    return result;
}

}  // namespace readertest
