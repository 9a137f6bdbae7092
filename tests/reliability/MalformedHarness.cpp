// The malformed-archive harness (see MalformedHarness.h).
#include "tests/reliability/MalformedHarness.h"

#include "tests/support/TestSupport.h"
#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace reliability {
namespace {

// Runs each row of the archive table through a ReaderUnderTest: the bytes go to a real file, the
// reader opens it, the members are checked, and the file is compared with the row after the close.
// CheckAllMalformedArchives drives the rows in order, while a watchdog thread polls atomics to see
// how long the current one has taken. Mismatches are recorded as gtest failures, so later rows
// still run; a row that overruns its time ends the whole process.
const uint8_t kGuardByte = 0xEE;
const size_t kGuardBytes = 64;

// Ends the program when an armed case outlives its bound: a reader that
// hangs would otherwise hold the test until CTest's own timeout. It only
// sleeps and looks, so it holds no handles that come and go.
class Watchdog {
public:
    Watchdog() : thread_([this] { Watch(); }) {}
    ~Watchdog() {
        stopping_ = true;
        thread_.join();
    }
    // `what` must live until Disarm.
    void Arm(const char* what) {
        // The start time is stored before the name, because Watch takes a non-null name as armed.
        // The other way round, it could pair a new name with an old time and end the program at
        // once.
        armedAt_ = Now();
        what_ = what;
    }
    void Disarm() { what_ = nullptr; }

private:
    static long long Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Watch() {
        while (!stopping_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const char* what = what_;
            if (what && Now() - armedAt_ > kSecondsPerArchive * 1000LL) {
                std::fprintf(stderr, "FAILED: \"%s\" did not finish within %u seconds\n", what,
                             kSecondsPerArchive);
                // _Exit runs no destructors and need not flush streams, so the message is flushed
                // by hand and the stuck thread is not waited for.
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }

    std::atomic<long long> armedAt_{0};
    std::atomic<const char*> what_{nullptr};
    std::atomic<bool> stopping_{false};
    // Declared last, since members are built in order and Watch reads the atomics as soon as the
    // thread starts.
    std::thread thread_;
};

// Reads the open member into a buffer with guard bytes behind it, which
// no read may touch.
bool ReadOnce(ReaderUnderTest& reader, uint32_t count, std::vector<uint8_t>* out, uint32_t* read) {
    // For a count of 10 the buffer has 74 bytes, and bytes 10 to 73 must still hold the guard
    // value after the read.
    out->assign(size_t(count) + kGuardBytes, kGuardByte);
    *read = 0xDEADBEEF;
    const bool ok = reader.ReadMember(out->data(), count, read);
    for (size_t i = count; i < out->size(); ++i) {
        if ((*out)[i] != kGuardByte) {
            ADD_FAILURE() << "the read wrote past the " << count << " bytes asked for";
            break;
        }
    }
    out->resize(count);
    return ok;
}

void CheckMember(const ExpectedMember& expected, ReaderUnderTest& reader) {
    SCOPED_TRACE(expected.name);
    uint32_t size = 0;
    const bool found = reader.OpenMember(expected.name.c_str(), &size);
    EXPECT_EQ(found, expected.outcome != Outcome::NotFound);
    if (!found) return;

    const uint32_t count = size < kLargestRead ? size : kLargestRead;
    // The second read must end like the first, so state left behind by a read shows up here.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<uint8_t> bytes;
        uint32_t read = 0;
        const bool ok = ReadOnce(reader, count, &bytes, &read);
        if (expected.outcome == Outcome::Exact) {
            EXPECT_EQ(size, expected.data.size());
            EXPECT_TRUE(ok);
            EXPECT_EQ(read, expected.data.size());
            EXPECT_TRUE(bytes == expected.data) << "read bytes that are not the member's";
        } else {
            EXPECT_FALSE(ok) << "a damaged member read as good";
            EXPECT_EQ(read, 0u) << "a failed read reported bytes";
        }
    }
    reader.CloseMember();
}

}  // namespace

void CheckMalformedArchive(const MalformedArchive& row, ReaderUnderTest& reader, const std::string& path) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(mpqwriter::WriteFileBytes(path, row.bytes)) << path;
    const bool opened = reader.OpenArchive(path);
    EXPECT_EQ(opened, row.opens);
    if (opened) {
        for (const ExpectedMember& member : row.members) CheckMember(member, reader);
        reader.CloseArchive();
    }
    std::vector<uint8_t> after;
    ASSERT_TRUE(testsupport::ReadFileBytes(path, &after));
    EXPECT_TRUE(after == row.bytes) << "the archive file changed";
}

void CheckAllMalformedArchives(ReaderUnderTest& reader, const std::string& path,
                               const std::function<int()>& openHandles) {
    const std::vector<MalformedArchive> rows = MalformedArchives();
    // Declared after `rows`, so it is joined before the strings it points at are destroyed.
    Watchdog watchdog;
    int handlesAfterFirst = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        watchdog.Arm(rows[i].what.c_str());
        CheckMalformedArchive(rows[i], reader, path);
        watchdog.Disarm();
        if (!openHandles) continue;
        const int handles = openHandles();
        // The first row sets the baseline, so handles that the process opens once and keeps are
        // not taken for a leak.
        if (i == 0) handlesAfterFirst = handles;
        EXPECT_EQ(handles, handlesAfterFirst) << "handles left open after \"" << rows[i].what << "\"";
    }
    std::remove(path.c_str());
    std::printf("%u malformed archives tried\n", unsigned(rows.size()));
}

}  // namespace reliability
