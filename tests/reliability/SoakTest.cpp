// A soak of the real main window in this process: 1,000 refills through
// Open Archive and Open List (the open dialog answered at once), then 1,000
// Extract runs. What the process holds must stay flat: its open handles and
// the busy bytes of its heaps, measured after a warm-up and at the end.
#include "tests/reliability/LindrelHost.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/win32/ModalWatch.h"
#include "tests/support/win32/OpenDialogHook.h"

#include "app/resource.h"
#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

typedef std::vector<uint8_t> Bytes;

// The refills go round four states (two archives, two lists), so the
// warm-up ends, and the runs end, in the same state.
const int kRuns = 1000;
const int kWarmUpRuns = 48;
// Growth allowed from the warm-up to the end. A leak of one handle, or of
// one context cell (a heap block of a word), per run exceeds these.
const int kHandleGrowth = 3;
const size_t kHeapGrowth = 1024;

struct Holding {
    int handles;
    size_t heapBytes;
};

Holding Measure() {
    return {reliability::OpenHandleCount(), reliability::HeapBusyBytes()};
}

void ExpectFlat(const Holding& warm, const Holding& end, const char* what) {
    std::printf("%s: handles %d -> %d, heap bytes %u -> %u\n", what, warm.handles, end.handles,
                unsigned(warm.heapBytes), unsigned(end.heapBytes));
    EXPECT_LE(end.handles - warm.handles, kHandleGrowth) << what << ": handles " << warm.handles << " -> "
                                                         << end.handles;
    EXPECT_LE(end.heapBytes, warm.heapBytes + kHeapGrowth) << what << ": heap bytes " << warm.heapBytes << " -> "
                                                           << end.heapBytes;
}

mpqwriter::Member SizedMember(const std::string& name, size_t size, uint32_t seed) {
    mpqwriter::Member m = testsupport::MakeMember(name, mpqwriter::TestBytes(size, seed, true),
                                                  seed % 2 ? mpqwriter::Packing::Zlib : mpqwriter::Packing::Implode);
    m.encrypted = seed % 3 == 0;
    return m;
}

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        first = {SizedMember("one\\a1.txt", 3000, 1), SizedMember("a2.bin", 700, 2), SizedMember("two\\a3.wav", 9000, 3)};
        second = {SizedMember("b1.txt", 1200, 4), SizedMember("deep\\er\\b2.txt", 40, 5)};
        firstArchive = mpqwriter::BuildArchive(first, mpqwriter::Options());
        secondArchive = mpqwriter::BuildArchive(second, mpqwriter::Options());
        ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("dezazov.mpq"), firstArchive));
        ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("second.mpq"), secondArchive));
        ASSERT_TRUE(reliability::WriteTextFile(
            folder.File("ve_rure.txt"), "one\\a1.txt\r\na2.bin\r\ntwo\\a3.wav\r\nb1.txt\r\ndeep\\er\\b2.txt\r\n"));
        ASSERT_TRUE(reliability::WriteTextFile(folder.File("first.txt"), "one\\a1.txt\r\ntwo\\a3.wav\r\n"));
        ASSERT_TRUE(host.Open());
        ASSERT_EQ(host.RowCount(), 3);
    }
    void TearDown() override {
        host.Close();
        Bytes after;
        ASSERT_TRUE(testsupport::ReadFileBytes(folder.File("dezazov.mpq"), &after));
        EXPECT_TRUE(after == firstArchive) << "dezazov.mpq changed";
        ASSERT_TRUE(testsupport::ReadFileBytes(folder.File("second.mpq"), &after));
        EXPECT_TRUE(after == secondArchive) << "second.mpq changed";
    }

    testsupport::ScratchFolder folder{"soak"};
    std::vector<mpqwriter::Member> first, second;
    Bytes firstArchive, secondArchive;
    reliability::LindrelHost host;
};

// Even runs choose an archive, odd runs a list, each alternating between two.
TEST_F(SoakTest, AThousandRefillsHoldNoMoreHandlesOrMemory) {
    testsupport::OpenDialogHook dialog;
    testsupport::ModalWatch boxes;
    bool secondChosen = false;
    bool shortList = false;
    Holding warm = {};
    for (int run = 0; run < kRuns; ++run) {
        if (run == kWarmUpRuns) warm = Measure();
        if (run % 2 == 0) {
            secondChosen = !secondChosen;
            dialog.Answer(folder.File(secondChosen ? "second.mpq" : "dezazov.mpq"));
            host.Command(IDM_OPEN_ARCHIVE);
        } else {
            shortList = !shortList;
            dialog.Answer(folder.File(shortList ? "first.txt" : "ve_rure.txt"));
            host.Command(IDM_OPEN_LIST);
        }
        const int expected = secondChosen ? (shortList ? 0 : 2) : (shortList ? 2 : 3);
        ASSERT_EQ(host.RowCount(), expected) << "run " << run;
    }
    ExpectFlat(warm, Measure(), "refills");
    EXPECT_EQ(dialog.Asked(), kRuns);
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(SoakTest, AThousandExtractionsHoldNoMoreHandlesOrMemory) {
    testsupport::ModalWatch boxes;
    const char* const bareNames[] = {"a1.txt", "a2.bin", "a3.wav"};
    Holding warm = {};
    for (int run = 0; run < kRuns; ++run) {
        if (run == kWarmUpRuns) warm = Measure();
        host.SelectAllRows();
        host.Command(IDM_EXTRACT);
        for (size_t i = 0; i < 3; ++i) {
            const std::string path = folder.File(bareNames[i]);
            if (run == 0 || run == kRuns - 1) {
                Bytes onDisk;
                EXPECT_TRUE(testsupport::ReadFileBytes(path, &onDisk) && onDisk == first[i].data) << path;
            }
            ASSERT_TRUE(DeleteFileA(path.c_str())) << "run " << run << ": " << path << " was not written";
        }
    }
    ExpectFlat(warm, Measure(), "extractions");
    EXPECT_TRUE(boxes.Seen().empty());
}

}  // namespace
