// The malformed-archive harness (see MalformedHarness.h).
#include "tests/reliability/MalformedHarness.h"

#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace reliability {
namespace {

const uint8_t kGuardByte = 0xEE;
const size_t kGuardBytes = 64;

// Ends the program when an armed case outlives its bound: a reader that
// hangs would otherwise hold the test until CTest's own timeout.
class Watchdog {
public:
    Watchdog() : thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Arm(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        what_ = what;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(kSecondsPerArchive);
        armed_ = true;
        changed_.notify_all();
    }
    void Disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
        changed_.notify_all();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            if (!armed_) {
                changed_.wait(lock);
                continue;
            }
            if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                std::fprintf(stderr, "FAILED: \"%s\" did not finish within %u seconds\n", what_.c_str(),
                             kSecondsPerArchive);
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string what_;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Reads the open member into a buffer with guard bytes behind it, which
// no read may touch.
bool ReadOnce(ReaderUnderTest& reader, uint32_t count, std::vector<uint8_t>* out, uint32_t* read) {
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

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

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
    ASSERT_TRUE(ReadFileBytes(path, &after));
    EXPECT_TRUE(after == row.bytes) << "the archive file changed";
}

void CheckAllMalformedArchives(ReaderUnderTest& reader, const std::string& path) {
    const std::vector<MalformedArchive> rows = MalformedArchives();
    Watchdog watchdog;
    for (const MalformedArchive& row : rows) {
        watchdog.Arm(row.what);
        CheckMalformedArchive(row, reader, path);
        watchdog.Disarm();
    }
    std::remove(path.c_str());
    std::printf("%u malformed archives tried\n", unsigned(rows.size()));
}

}  // namespace reliability
