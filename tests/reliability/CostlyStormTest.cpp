// The costly-archive table through the real storm.dll, each read in a
// client process of its own: the one outcome of each row, and a working
// set that grows by no more than the bytes asked for and 32 MiB, whatever
// the archive claims.
#include "tests/reliability/CostlyArchives.h"
#include "tests/support/TestSupport.h"
#include "tools/MpqWriter.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Room for what the client process itself adds during a read, so a row that asks for 16 bytes may
// still grow by 32 MiB and 16 bytes.
const double kSlackBytes = 32.0 * 1024 * 1024;

// The defaults stand for a client that left no usable result: -1 matches neither outcome the
// client can write, 1 or 0.
struct ClientResult {
    bool ran = false;
    int succeeded = -1;
    unsigned long read = 0;
    double peakGrowth = 0;
    double workingSetGrowth = 0;
};

ClientResult RunClient(const std::string& archive, const std::string& member, uint32_t count,
                       const std::string& resultPath) {
    const std::string folder = testsupport::ProgramFolder();
    std::string command = "\"" + folder + "\\reliability_costly_client.exe\" \"" + folder + "\\storm.dll\" read \"" +
                          archive + "\" \"" + member + "\" " + std::to_string(count) + " \"" + resultPath + "\"";
    // CreateProcessA takes a writable, null-terminated command line, hence the copy out of the
    // string.
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ClientResult result;
    // Rows share one result path, so a client that dies early would otherwise pass off the
    // previous row's numbers as its own.
    DeleteFileA(resultPath.c_str());
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return result;
    const bool ended = WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::FILE* file = std::fopen(resultPath.c_str(), "r");
    if (!file) return result;
    // The client's exit code is not looked at; only a line with all four numbers counts as a run.
    result.ran = std::fscanf(file, "%d %lu %lf %lf", &result.succeeded, &result.read, &result.peakGrowth,
                             &result.workingSetGrowth) == 4;
    std::fclose(file);
    return result;
}

TEST(CostlyArchives, StormDllReadsEachWithItsOutcomeAndBoundedMemory) {
    testsupport::ScratchFolder folder("costly");
    for (const reliability::CostlyArchive& row : reliability::CostlyArchives(true)) {
        SCOPED_TRACE(row.what);
        const std::string archive = folder.File("case.mpq");
        ASSERT_TRUE(mpqwriter::WriteFileBytes(archive, row.bytes));
        const ClientResult r = RunClient(archive, row.name, row.count, folder.File("result.txt"));
        ASSERT_TRUE(r.ran) << "the client gave no result";
        EXPECT_EQ(r.succeeded, row.readSucceeds ? 1 : 0);
        EXPECT_EQ(r.read, row.readSucceeds ? row.count : 0);
        // A failed read is allowed the slack alone: a row asking for 512 MiB that must fail may
        // grow by 32 MiB, while the 3 MiB read that succeeds may reach 35 MiB.
        EXPECT_LE(r.peakGrowth, double(row.readSucceeds ? row.count : 0) + kSlackBytes);
        std::printf("  %-80.80s working set peak +%.1f MiB\n", row.what.c_str(), r.peakGrowth / (1024 * 1024));
    }
}

}  // namespace
