// Peak memory under Wine, one figure per process so that no earlier work
// hides in the peak:
//   bench_memory extract ARCHIVE KIND   ExtractSelected of the one 64 MiB
//       member data\64m.bin (named by big.txt): the most heap that Lindrel's
//       code and storm.dll held (exact), and the peak working set above the
//       one before, against the member's size plus 1 MiB.
//   bench_memory list SIZE   OpenWithList of members-1k.mpq with
//       memory-SIZE.txt (the same 1000 members among misses): the most heap
//       held, which must not grow with the list (the list is mapped, and
//       nothing is allocated per line). The working set would count the
//       mapped list's pages.
// Run in the inputs folder; the extracted file goes to memory-out and is
// removed again.
#include "archive/ArchiveContext.h"
#include "bench/BenchTiming.h"
#include "bench/win32/HeapPeakMeter.h"
#include "bench/win32/ListHarness.h"

#include <psapi.h>

#include <cstring>
#include <string>

namespace {

PROCESS_MEMORY_COUNTERS Counters() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) bench::Fail("no memory counters");
    return counters;
}

double FileBytes(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) bench::Fail(std::string("no file ") + path);
    return double(data.nFileSizeLow) + double(data.nFileSizeHigh) * 4294967296.0;
}

int MeasureExtract(const char* archive, const char* kind) {
    const double memberBytes = 64.0 * 1024 * 1024;
    bench::ListHarness harness;
    if (!harness.Open(archive, "big.txt", 1)) bench::Fail(std::string("cannot open ") + archive);
    harness.View().Populate();
    harness.SelectFirst(1);
    CreateDirectoryA("memory-out", NULL);
    if (!SetCurrentDirectoryA("memory-out")) bench::Fail("no output folder");
    DeleteFileA("64m.bin");

    if (!bench::MeterHeapOf(GetModuleHandleA(NULL)) || !bench::MeterHeapOf(GetModuleHandleA("storm.dll")))
        bench::Fail("cannot meter the heap");
    const PROCESS_MEMORY_COUNTERS before = Counters();
    bench::ResetHeapPeakMeter();
    const int result = harness.View().ExtractSelected();
    const double heapPeak = bench::HeapPeakBytes();
    const PROCESS_MEMORY_COUNTERS after = Counters();
    if (result != 1 || FileBytes("64m.bin") != memberBytes) bench::Fail("the 64 MiB member was not extracted");
    DeleteFileA("64m.bin");
    SetCurrentDirectoryA("..");
    RemoveDirectoryA("memory-out");

    // The heap's peak is exact; the working set's is counted by the system
    // in pages, late, and with the runtime's own pages in it.
    const std::string heap = std::string("extract 64 MiB member (") + kind + "), heap peak";
    bench::PrintMemory(heap.c_str(), "64m", heapPeak, memberBytes + 1024 * 1024);
    const std::string workingSet = std::string("extract 64 MiB member (") + kind + "), working set peak";
    bench::PrintMemory(workingSet.c_str(), "64m", double(after.PeakWorkingSetSize) - double(before.WorkingSetSize),
                       memberBytes + 1024 * 1024);
    return 0;
}

int MeasureList(const char* size) {
    const std::string list = std::string("memory-") + size + ".txt";
    ArchiveContext context;
    if (!bench::MeterHeapOf(GetModuleHandleA(NULL)) || !bench::MeterHeapOf(GetModuleHandleA("storm.dll")))
        bench::Fail("cannot meter the heap");
    lstrcpyA(context.listPath, list.c_str());
    bench::ResetHeapPeakMeter();
    context.OpenWithList("members-1k.mpq");
    const double heapPeak = bench::HeapPeakBytes();
    if (context.openFileCount != 1000) bench::Fail("the walk found the wrong count in " + list);
    // A limit of -1: the figure must not grow from the smallest list to the largest.
    bench::PrintMemory("open list with 1000 members found, heap peak", size, heapPeak, -1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "extract") == 0) return MeasureExtract(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "list") == 0) return MeasureList(argv[2]);
    bench::Fail("usage: bench_memory extract ARCHIVE KIND | list SIZE");
    return 2;
}
