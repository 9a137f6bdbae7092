// storm.dll under Wine, bound by ordinal as the application binds it:
// OpenArchive against reading and decrypting the two tables, and
// ReadArchiveFile against decoding sectors of the same bytes from memory
// (libdeflate's inflate for zlib and imploded members, libbz2 for bzip2) or
// reading the same bytes from the file; and the
// list walk as a client of the DLL's own. Run in the inputs folder.
#include "archive/StormEntryPoints.h"
#include "archive/ListLines.h"
#include "archive/StormFileRecord.h"
#include "bench/BenchFloors.h"
#include "bench/BenchTiming.h"
#include "bench/win32/TableRead.h"
#include "tests/support/win32/StormBinding.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Storm = testsupport::StormBinding;

volatile uint32_t walkSink;

void BenchOpen(const Storm& storm, const char* size) {
    const std::string path = std::string("members-") + size + ".mpq";
    const bench::TableSpans spans = bench::SpansOf(path);
    // Both sides give back what they hold outside the timed part: ours
    // closes the archive, the floor its file and table buffers.
    HANDLE handle = 0;
    bench::Timed ours;
    ours.run = [&] {
        if (!storm.openArchive(path.c_str(), 0, 0, &handle)) bench::Fail("OpenArchive failed on " + path);
    };
    ours.finish = [&] { storm.closeArchive(handle); };
    bench::TableRead tables;
    bench::Timed floor;
    floor.run = [&] { tables.Read(path, spans); };
    floor.finish = [&] { tables.Release(); };
    bench::PrintRow("archive open (storm.dll)", size, bench::Compare(ours, floor), 1.2);
}

// The list walk as a client of storm.dll's own: every line of a list, read
// beforehand, looked up with OpenFileInArchive on an archive opened once,
// against what looking up every line needs (LookUpListLines) in the
// archive's tables, read beforehand too. The members found are closed
// untimed, along their nextFile chain.
void BenchWalk(const Storm& storm, const char* lines, const char* members, DWORD expected) {
    const std::string listPath = std::string("walk-") + lines + ".txt";
    const std::string path = std::string("members-") + members + ".mpq";
    std::vector<uint8_t> list;
    std::FILE* file = std::fopen(listPath.c_str(), "rb");
    if (!file) bench::Fail("cannot open " + listPath);
    for (int c; (c = std::fgetc(file)) != EOF;) list.push_back(uint8_t(c));
    std::fclose(file);
    storm::FileSource source;
    storm::Archive archive;
    if (!source.Open(path.c_str()) || !archive.Open(&source)) bench::Fail("cannot open " + path);
    bench::TableRead tables;
    const bench::TableSpans spans = bench::SpansOf(path);
    tables.Read(path, spans);
    std::vector<uint8_t> listed;
    if (!bench::ListMembers(list.data(), list.size(), archive, tables.Hash(), bench::HashEntries(spans), &listed))
        bench::Fail("the floor cannot find the members of " + path);

    HANDLE archiveHandle = 0;
    if (!storm.openArchive(path.c_str(), 0, 0, &archiveHandle)) bench::Fail("OpenArchive failed on " + path);
    HANDLE newest = 0;
    DWORD found = 0;
    bench::Timed ours;
    ours.run = [&] {
        WalkListLines(list.data(), list.size(), [&](const char* name) {
            HANDLE opened = 0;
            if (storm.openFileInArchive(archiveHandle, name, 0, &opened)) {
                newest = opened;
                ++found;
            }
        });
    };
    ours.finish = [&] {
        if (found != expected) bench::Fail("the walk found the wrong count in " + listPath);
        for (; found > 0; --found) {
            HANDLE next = static_cast<const StormFileRecord*>(newest)->nextFile;
            storm.closeArchiveFile(newest);
            newest = next;
        }
    };
    bench::Timed floor;
    size_t floorFound = 0;
    floor.run = [&] {
        walkSink = bench::LookUpListLines(list.data(), list.size(), listed, tables.Hash(), bench::HashEntries(spans),
                                          &floorFound);
    };
    floor.finish = [&] {
        if (floorFound != expected) bench::Fail("the floor found the wrong count in " + listPath);
    };
    bench::PrintRow("list walk (storm.dll)", lines, bench::Compare(ours, floor), 1.5);
    storm.closeArchive(archiveHandle);
}

enum class Floor { Inflate, Bunzip2, FileRead };

// Ours reads the member from `archivePath`; the floor decodes the same
// member's sectors from `floorPath` in memory (Inflate, Bunzip2) or reads
// its bytes from `archivePath` (FileRead).
void BenchRead(const Storm& storm, const char* caseName, const char* archivePath, const char* floorPath,
               const char* size, Floor kind, double goal) {
    const std::string name = std::string("data\\") + size + ".bin";
    storm::FileSource source, floorSource;
    storm::Archive archive, floorArchive;
    storm::BlockEntry block;
    bench::MemberSectors sectors;
    if (!source.Open(archivePath) || !archive.Open(&source) || !archive.Find(name.c_str(), &block) ||
        (kind != Floor::FileRead && (!floorSource.Open(floorPath) || !floorArchive.Open(&floorSource) ||
                                     !sectors.Load(floorSource, floorArchive, name.c_str()))))
        bench::Fail("cannot load " + name + " from " + archivePath + " and " + floorPath);

    HANDLE archiveHandle = 0, file = 0;
    if (!storm.openArchive(archivePath, 0, 0, &archiveHandle) ||
        !storm.openFileInArchive(archiveHandle, name.c_str(), 0, &file))
        bench::Fail("storm.dll cannot open " + name);
    std::vector<uint8_t> out(block.size, 1);
    std::vector<uint8_t> check(block.size, 2);

    bench::Timed ours;
    ours.run = [&] {
        DWORD read = 0;
        if (!storm.readArchiveFile(file, out.data(), block.size, &read, NULL) || read != block.size)
            bench::Fail("ReadArchiveFile failed on " + name);
    };
    HANDLE raw = CreateFileA(archivePath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    bench::Timed floor;
    floor.run = [&] {
        bool good = false;
        if (kind == Floor::Inflate) good = sectors.InflateAll(check.data());
        if (kind == Floor::Bunzip2) good = sectors.Bunzip2All(check.data());
        if (kind == Floor::FileRead) good = bench::ReadSpan(raw, block.position, check.data(), block.size);
        if (!good) bench::Fail("the floor failed on " + name);
    };
    ours.run();
    floor.run();
    if (out != check) bench::Fail("ours and the floor disagree on " + name);
    bench::PrintRow(caseName, size, bench::Compare(ours, floor), goal, block.size);
    CloseHandle(raw);
    storm.closeArchiveFile(file);
    storm.closeArchive(archiveHandle);
}

// bzip2 members against libbz2 decompressing the same sectors from memory.
void BenchBzip2Reads(const Storm& storm) {
    for (const char* size : {"1m", "8m"})
        BenchRead(storm, "read bzip2 (storm.dll)", "read-bzip2.mpq", "read-bzip2.mpq", size, Floor::Bunzip2, 1.1);
}

}  // namespace

int main() {
    Storm storm;
    if (!storm.Load("storm.dll")) bench::Fail("storm.dll did not load or lacks an ordinal");
    for (const char* size : {"1k", "10k", "100k"}) BenchOpen(storm, size);
    BenchWalk(storm, "10k", "1k", 1000);
    BenchWalk(storm, "100k", "10k", 10000);
    BenchWalk(storm, "1m", "100k", 100000);
    BenchWalk(storm, "4m", "400k", 400000);
    for (const char* size : {"1m", "8m", "64m"}) {
        BenchRead(storm, "read zlib (storm.dll)", "read-zlib.mpq", "read-zlib.mpq", size, Floor::Inflate, 1.1);
        // Explode against inflate: the same bytes, stored as zlib sectors.
        BenchRead(storm, "read implode (storm.dll)", "read-implode.mpq", "read-zlib.mpq", size, Floor::Inflate, 1.25);
        BenchRead(storm, "read stored (storm.dll)", "read-stored.mpq", "read-stored.mpq", size, Floor::FileRead, 1.2);
    }
    BenchBzip2Reads(storm);
    FreeLibrary(storm.module);
    return 0;
}
