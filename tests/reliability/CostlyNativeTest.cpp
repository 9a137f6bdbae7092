// The costly-archive table over the reader core, natively: each row has its
// one outcome, the allocations it was given, exactly, a heap peak within
// the sector size and 1 MiB, and touches no more of the caller's buffer
// than it fills. Absent names cost no allocation. Each allocation refused in
// turn fails the open or the read cleanly, or changes nothing.
#include "tests/reliability/CostlyArchives.h"
#include "tests/support/HeapWatch.h"

#include "storm/ByteSource.h"
#include "storm/MemberReader.h"
#include "storm/MpqArchive.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

// The caller's buffer, mapped and not yet touched, so that the pages a
// read writes can be counted.
class UntouchedBuffer {
public:
    explicit UntouchedBuffer(size_t bytes) : bytes_(bytes) {
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~UntouchedBuffer() {
        if (data_) munmap(data_, bytes_);
    }
    UntouchedBuffer(const UntouchedBuffer&) = delete;
    UntouchedBuffer& operator=(const UntouchedBuffer&) = delete;
    uint8_t* Data() const { return data_; }
    size_t ResidentBytes() const {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident((bytes_ + page - 1) / page);
        if (mincore(data_, bytes_, resident.data()) != 0) return size_t(-1);
        size_t pages = 0;
        for (unsigned char r : resident) pages += r & 1;
        return pages * page;
    }

private:
    size_t bytes_;
    uint8_t* data_ = nullptr;
};

size_t RoundToPages(size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

TEST(CostlyArchives, EachReadHasItsOutcomeAndCostsWhatItsBytesHold) {
    for (const reliability::CostlyArchive& row : reliability::CostlyArchives(true)) {
        SCOPED_TRACE(row.what);
        storm::MemorySource source(row.bytes.data(), row.bytes.size());
        storm::Archive archive;
        testsupport::HeapWatch opening;
        const bool opened = archive.Open(&source);
        opening.Stop();
        const size_t openAllocations = opening.Allocations();
        ASSERT_TRUE(opened);
        EXPECT_EQ(openAllocations, row.openAllocations);

        storm::BlockEntry block;
        ASSERT_TRUE(archive.Find(row.name.c_str(), &block));
        EXPECT_EQ(block.size, row.size);
        UntouchedBuffer buffer(row.count);
        ASSERT_TRUE(buffer.Data());

        testsupport::HeapWatch reading;
        const storm::ReadResult result =
            storm::ReadMember(source, block, archive.SectorShift(), row.name.c_str(), buffer.Data(), row.count);
        reading.Stop();
        const size_t readAllocations = reading.Allocations();
        const size_t peak = reading.PeakBytes();
        EXPECT_EQ(readAllocations, row.readAllocations);
        EXPECT_LE(peak, row.sectorSize + (1u << 20) + row.decoderState);
        std::printf("  %-80.80s heap peak %8zu bytes in %zu allocations\n", row.what.c_str(), peak, readAllocations);

        const size_t resident = buffer.ResidentBytes();
        if (row.readSucceeds) {
            EXPECT_EQ(result, storm::ReadResult::Ok);
            EXPECT_LE(resident, RoundToPages(row.count));
            EXPECT_EQ(std::memcmp(buffer.Data(), row.expected.data(), row.count), 0);
        } else {
            EXPECT_NE(result, storm::ReadResult::Ok);
            // It fails within its first sector, and clears what it wrote.
            EXPECT_LE(resident, RoundToPages(row.sectorSize));
            for (size_t i = 0; i < resident; ++i) ASSERT_EQ(buffer.Data()[i], 0) << i;
        }

        testsupport::HeapWatch lookups;
        size_t found = 0;
        for (const std::string& name : row.absentNames) found += archive.Find(name.c_str(), &block);
        lookups.Stop();
        EXPECT_EQ(found, 0u);
        EXPECT_EQ(lookups.Allocations(), 0u);
    }
}

// The open, refused any one of its allocations, fails or opens an archive
// that finds the member as before (the lookup index is a help it can do
// without); the read, refused any one of its allocations, fails and leaves
// nothing it wrote in the caller's buffer, or gives exactly the member's
// bytes.
TEST(CostlyArchives, EachRefusedAllocationFailsCleanlyOrChangesNothing) {
    for (const reliability::CostlyArchive& row : reliability::CostlyArchives(true)) {
        SCOPED_TRACE(row.what);
        storm::MemorySource source(row.bytes.data(), row.bytes.size());
        for (size_t nth = 1; nth <= row.openAllocations; ++nth) {
            SCOPED_TRACE(testing::Message() << "open's allocation " << nth << " refused");
            storm::Archive archive;
            testsupport::HeapWatch heap;
            heap.FailAllocation(int(nth));
            const bool opened = archive.Open(&source);
            heap.Stop();
            EXPECT_GE(heap.Allocations(), nth);
            storm::BlockEntry block;
            if (opened) {
                EXPECT_TRUE(archive.Find(row.name.c_str(), &block));
                EXPECT_EQ(block.size, row.size);
            }
        }

        storm::Archive archive;
        ASSERT_TRUE(archive.Open(&source));
        storm::BlockEntry block;
        ASSERT_TRUE(archive.Find(row.name.c_str(), &block));
        for (size_t nth = 1; nth <= row.readAllocations; ++nth) {
            SCOPED_TRACE(testing::Message() << "read's allocation " << nth << " refused");
            UntouchedBuffer buffer(row.count);
            ASSERT_TRUE(buffer.Data());
            testsupport::HeapWatch heap;
            heap.FailAllocation(int(nth));
            const storm::ReadResult result =
                storm::ReadMember(source, block, archive.SectorShift(), row.name.c_str(), buffer.Data(), row.count);
            heap.Stop();
            EXPECT_GE(heap.Allocations(), nth);
            if (result == storm::ReadResult::Ok) {
                ASSERT_TRUE(row.readSucceeds) << "a read that must fail succeeded";
                EXPECT_EQ(std::memcmp(buffer.Data(), row.expected.data(), row.count), 0);
            } else {
                const size_t resident = buffer.ResidentBytes();
                for (size_t i = 0; i < resident; ++i) ASSERT_EQ(buffer.Data()[i], 0) << i;
            }
        }
    }
}

}  // namespace
