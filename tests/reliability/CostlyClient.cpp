// A client of storm.dll of its own process, so that what one read costs
// shows in the process's working set and nothing earlier hides in its peak.
//   reliability_costly_client STORM_DLL read ARCHIVE MEMBER COUNT RESULT_FILE
//       reads COUNT bytes of MEMBER into a committed, untouched buffer and
//       writes "<read succeeded 1|0> <bytes read> <peak working set above the
//       one before the read> <working set growth>" to RESULT_FILE.
//   reliability_costly_client STORM_DLL lookups FOLDER
//       writes two archives with hash tables of 2^18 entries into FOLDER,
//       one full and one half empty, looks 20,000 absent names up in each
//       through the library (the best of five rounds) and prints both times
//       and their ratio.
#include "tests/reliability/CostlyArchives.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/win32/StormBinding.h"
#include "tools/MpqWriter.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

PROCESS_MEMORY_COUNTERS Counters() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "reliability_costly_client: %s\n", why.c_str());
    return 2;
}

int Read(const testsupport::StormBinding& storm, const char* archivePath, const char* member, DWORD count,
         const char* resultPath) {
    HANDLE archive = NULL, file = NULL;
    if (!storm.openArchive(archivePath, 0, 0, &archive)) return Fail("cannot open the archive");
    if (!storm.openFileInArchive(archive, member, 0, &file)) return Fail("cannot open the member");
    void* buffer = VirtualAlloc(NULL, count ? count : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!buffer) return Fail("no buffer");

    const PROCESS_MEMORY_COUNTERS before = Counters();
    DWORD read = 0;
    const BOOL ok = storm.readArchiveFile(file, buffer, count, &read, NULL);
    const PROCESS_MEMORY_COUNTERS after = Counters();
    storm.closeArchiveFile(file);
    storm.closeArchive(archive);

    std::FILE* result = std::fopen(resultPath, "w");
    if (!result) return Fail("cannot write the result");
    std::fprintf(result, "%d %lu %.0f %.0f\n", ok ? 1 : 0, static_cast<unsigned long>(read),
                 double(after.PeakWorkingSetSize) - double(before.WorkingSetSize),
                 double(after.WorkingSetSize) - double(before.WorkingSetSize));
    std::fclose(result);
    return 0;
}

double Seconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// The best of five rounds of looking every name up, in seconds.
double TimeAbsentLookups(const testsupport::StormBinding& storm, const std::string& path,
                         const std::vector<std::string>& names) {
    HANDLE archive = NULL;
    if (!storm.openArchive(path.c_str(), 0, 0, &archive)) return -1;
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const double start = Seconds();
        for (const std::string& name : names) {
            HANDLE file = NULL;
            if (storm.openFileInArchive(archive, name.c_str(), 0, &file)) storm.closeArchiveFile(file);
        }
        const double took = Seconds() - start;
        if (took < best) best = took;
    }
    storm.closeArchive(archive);
    return best;
}

int Lookups(const testsupport::StormBinding& storm, const std::string& folder) {
    const unsigned bits = 18;
    std::vector<std::string> absent;
    const std::string full = folder + "\\full.mpq", half = folder + "\\half.mpq";
    if (!mpqwriter::WriteFileBytes(full, reliability::TableOfNames(bits, 1u << bits, 20000, &absent)) ||
        !mpqwriter::WriteFileBytes(half, reliability::TableOfNames(bits, 1u << (bits - 1), 20000, nullptr)))
        return Fail("cannot write the archives");
    const double fullSeconds = TimeAbsentLookups(storm, full, absent);
    const double halfSeconds = TimeAbsentLookups(storm, half, absent);
    if (fullSeconds < 0 || halfSeconds < 0) return Fail("cannot open the archives");
    std::printf("20000 absent names, 2^18 entries: full table %.3f ms, half-empty table %.3f ms, ratio %.2f\n",
                fullSeconds * 1000, halfSeconds * 1000, fullSeconds / halfSeconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Fail("usage: STORM_DLL read ARCHIVE MEMBER COUNT RESULT_FILE | STORM_DLL lookups FOLDER");
    testsupport::StormBinding storm;
    if (!storm.Load(argv[1])) return Fail(std::string("cannot load ") + argv[1]);
    const std::string mode = argv[2];
    if (mode == "read" && argc == 7)
        return Read(storm, argv[3], argv[4], DWORD(std::strtoul(argv[5], nullptr, 10)), argv[6]);
    if (mode == "lookups" && argc == 4) return Lookups(storm, argv[3]);
    return Fail("usage: STORM_DLL read ARCHIVE MEMBER COUNT RESULT_FILE | STORM_DLL lookups FOLDER");
}
