// The list walk under Wine: OpenWithList of the archive context over the
// real storm.dll, against mapping the same list and computing the name
// hashes a lookup needs for each line. Run in the inputs folder.
#include "archive/ArchiveContext.h"
#include "bench/BenchFloors.h"
#include "bench/win32/BenchTiming.h"

#include <cstdio>
#include <string>

namespace {

struct WalkSize {
    const char* lines;
    const char* members;
    DWORD found;
};
const WalkSize kSizes[] = {{"10k", "1k", 1000}, {"100k", "10k", 10000}, {"1m", "100k", 100000}};

volatile uint32_t sink;

// The floor: the list mapped as the context maps it, and hashed.
void HashMappedList(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) bench::Fail(std::string("cannot open ") + path);
    const DWORD size = GetFileSize(file, NULL);
    HANDLE mapping = CreateFileMappingA(file, NULL, PAGE_READONLY, 0, 0, NULL);
    const uint8_t* view = mapping ? static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : NULL;
    if (!view) bench::Fail(std::string("cannot map ") + path);
    sink = bench::HashListLines(view, size);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
}

}  // namespace

int main() {
    ArchiveContext context;
    if (!context.openArchive) bench::Fail("storm.dll did not load");
    for (const WalkSize& size : kSizes) {
        const std::string list = std::string("walk-") + size.lines + ".txt";
        const std::string archive = std::string("members-") + size.members + ".mpq";
        lstrcpyA(context.listPath, list.c_str());
        bench::Timed ours;
        ours.prepare = [&] { context.CloseAll(); };
        ours.run = [&] { context.OpenWithList(archive.c_str()); };
        ours.finish = [&] {
            if (context.openFileCount != size.found) bench::Fail("the walk found the wrong count in " + list);
        };
        bench::Timed floor;
        floor.run = [&] { HashMappedList(list.c_str()); };
        const int rounds = bench::RoundsFor(bench::TimeOnce(ours.run));
        bench::PrintRow("list walk", size.lines, bench::TimeInterleaved(ours, floor, rounds), 1.5);
    }
    context.CloseAll();
    return 0;
}
