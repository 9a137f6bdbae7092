// libFuzzer target for the reader core: open an archive in memory, look up
// the seed names, size and read each member found, whole and in part.
#include "storm/MemberReader.h"
#include "storm/MpqArchive.h"
#include "tests/fuzz/FuzzNames.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Larger claimed sizes are read in part. A read costs what it asks for and
// a bounded workspace whatever the archive claims, single units too, so
// run.sh's memory limits make any bomb that gets through a finding.
const uint32_t kMaxRead = 4u << 20;

void ReadOne(storm::ByteSource& source, const storm::Archive& archive, const storm::BlockEntry& block,
             const char* name, uint32_t count) {
    std::vector<uint8_t> out(count ? count : 1);
    storm::ReadMember(source, block, archive.SectorShift(), name, out.data(), count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    storm::MemorySource source(data, size);
    storm::Archive archive;
    if (!archive.Open(&source)) return 0;
    for (unsigned i = 0; i < fuzznames::kNameCount; ++i) {
        const char* name = fuzznames::kNames[i];
        storm::BlockEntry block;
        if (!archive.Find(name, &block)) continue;
        const uint32_t whole = block.size < kMaxRead ? block.size : kMaxRead;
        ReadOne(source, archive, block, name, whole);
        ReadOne(source, archive, block, name, whole / 3);
    }
    return 0;
}
