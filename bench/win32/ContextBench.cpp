// The list walk under Wine: OpenWithList of the archive context over the
// real storm.dll, against the least such a walk needs: reading and
// decrypting the archive's two tables, as any reader does to open it, and
// mapping the same list and doing what looking up every line needs
// (LookUpListLines). Run in the inputs folder.
#include "archive/ArchiveContext.h"
#include "bench/BenchFloors.h"
#include "bench/BenchTiming.h"
#include "bench/win32/TableRead.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct WalkSize {
    const char* lines;
    const char* members;
    DWORD found;
};
const WalkSize kSizes[] = {
    {"10k", "1k", 1000}, {"100k", "10k", 10000}, {"1m", "100k", 100000}, {"4m", "400k", 400000}};

volatile uint32_t sink;

// The floor's walk: the list mapped as the context maps it, and looked up
// in the hash table `tables` holds.
size_t LookUpMappedList(const char* path, const std::vector<uint8_t>& members, const bench::TableRead& tables,
                      const bench::TableSpans& spans) {
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) bench::Fail(std::string("cannot open ") + path);
    const DWORD size = GetFileSize(file, NULL);
    HANDLE mapping = CreateFileMappingA(file, NULL, PAGE_READONLY, 0, 0, NULL);
    const uint8_t* view = mapping ? static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : NULL;
    if (!view) bench::Fail(std::string("cannot map ") + path);
    size_t found = 0;
    sink = bench::LookUpListLines(view, size, members, tables.Hash(), bench::HashEntries(spans), &found);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
    return found;
}

// Which lines name a member, and where its entry lies, worked out with the
// reader core beforehand.
std::vector<uint8_t> MembersOf(const std::string& list, const std::string& archivePath,
                               const bench::TableSpans& spans) {
    storm::FileSource source;
    storm::Archive archive;
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(list.c_str(), "rb");
    if (!file) bench::Fail("cannot open " + list);
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(file);
    if (!source.Open(archivePath.c_str()) || !archive.Open(&source)) bench::Fail("cannot open " + archivePath);
    bench::TableRead tables;
    tables.Read(archivePath, spans);
    std::vector<uint8_t> members;
    if (!bench::ListMembers(bytes.data(), bytes.size(), archive, tables.Hash(), bench::HashEntries(spans), &members))
        bench::Fail("the floor cannot find the members of " + archivePath);
    return members;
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
        // Both sides give back what they hold outside the timed part: ours
        // closes the archive and its members, the floor its file and tables.
        bench::Timed floor;
        const bench::TableSpans spans = bench::SpansOf(archive);
        const std::vector<uint8_t> members = MembersOf(list, archive, spans);
        bench::TableRead tables;
        size_t floorFound = 0;
        floor.run = [&] {
            tables.Read(archive, spans);
            floorFound = LookUpMappedList(list.c_str(), members, tables, spans);
        };
        floor.finish = [&] {
            tables.Release();
            if (floorFound != size.found) bench::Fail("the floor found the wrong count in " + list);
        };
        bench::PrintRow("list walk", size.lines, bench::Compare(ours, floor), 1.25);
    }
    context.CloseAll();
    return 0;
}
