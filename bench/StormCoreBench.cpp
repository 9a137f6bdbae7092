// The reader core natively, each case against its floor, ours and the floor
// alternating round by round (bench/BenchTiming.h). Prints one ROW line per
// case and size for bench/run.sh.
// Usage: storm_core_bench FOLDER [CASE...], with bench_inputs' files; the
// cases whose names contain one of the CASE words, or all of them.
#include "archive/ListLines.h"
#include "bench/BenchFloors.h"
#include "bench/BenchNames.h"
#include "bench/BenchTiming.h"
#include "storm/MemberReader.h"
#include "storm/MpqArchive.h"
#include "tools/MpqWriter.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string folder;
std::vector<std::string> chosen;

volatile uint32_t sink;

std::string Path(const std::string& file) { return folder + "/" + file; }

bool Chosen(const std::string& caseName) {
    if (chosen.empty()) return true;
    for (const std::string& word : chosen) {
        if (caseName.find(word) != std::string::npos) return true;
    }
    return false;
}

// A list file mapped read-only for the length of one run.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        fd_ = open(path.c_str(), O_RDONLY);
        struct stat info;
        if (fd_ < 0 || fstat(fd_, &info) != 0 || info.st_size == 0) return;
        size_ = size_t(info.st_size);
        void* view = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (view != MAP_FAILED) view_ = static_cast<const uint8_t*>(view);
    }
    ~MappedFile() {
        if (view_) munmap(const_cast<uint8_t*>(view_), size_);
        if (fd_ >= 0) close(fd_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const uint8_t* View() const { return view_; }
    size_t Size() const { return size_; }

private:
    int fd_ = -1;
    const uint8_t* view_ = nullptr;
    size_t size_ = 0;
};

// An archive opened over its file, for the cases that read members.
struct OpenedArchive {
    storm::FileSource source;
    storm::Archive archive;
    bool Open(const std::string& path) { return source.Open(path.c_str()) && archive.Open(&source); }
};

// The least any reader does to open an archive: its file opened, each
// table read into a fresh buffer with one pread, and the two decrypted side
// by side. The floor of an open, and the archive's part of the floor of a
// list walk that opens its archive. Release gives the file and buffers back.
class TableRead {
public:
    TableRead() = default;
    TableRead(const TableRead&) = delete;
    TableRead& operator=(const TableRead&) = delete;
    ~TableRead() { Release(); }
    bool Read(const std::string& path, const bench::TableSpans& spans) {
        fd_ = open(path.c_str(), O_RDONLY);
        const bool good = fd_ >= 0 && hash_.Allocate(spans.hashBytes) && block_.Allocate(spans.blockBytes) &&
                          ReadAt(hash_, spans.hashPosition) && ReadAt(block_, spans.blockPosition);
        if (good) bench::DecryptTables(hash_.Get(), hash_.Count(), block_.Get(), block_.Count());
        return good;
    }
    void Release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        hash_.Release();
        block_.Release();
    }
    // The decrypted hash table, once read.
    const uint8_t* Hash() const { return hash_.Get(); }

private:
    bool ReadAt(storm::OwnedArray<uint8_t>& buffer, uint64_t position) {
        return pread(fd_, buffer.Get(), buffer.Count(), off_t(position)) == ssize_t(buffer.Count());
    }
    int fd_ = -1;
    storm::OwnedArray<uint8_t> hash_;
    storm::OwnedArray<uint8_t> block_;
};

void CompareAndPrint(const char* caseName, const char* size, const bench::Timed& ours, const bench::Timed& floor,
                     double goal, double bytes = 0) {
    std::fprintf(stderr, "storm_core_bench: %s, %s\n", caseName, size);
    bench::PrintRow(caseName, size, bench::Compare(ours, floor), goal, bytes);
}

// Where the heap's big blocks come from. Touched: from pages the process
// used before, as in a long benchmark run. Fresh: every block of 64 KiB or
// more is a new mapping whose pages fault in on first use, as for a user
// who opens one archive. Set for the length of each open case and put back
// to touched at its end, so the other cases always run on touched pages.
enum class Pages { Touched, Fresh };

void UsePages(Pages pages) {
    const bool fresh = pages == Pages::Fresh;
    mallopt(M_MMAP_THRESHOLD, fresh ? 64 * 1024 : 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, fresh ? 128 * 1024 : 512 * 1024 * 1024);
}

// Both sides free what they hold outside the timed part: ours closes the
// archive, the floor its file and table buffers.
void BenchOpen(const char* size, Pages pages) {
    const char* name = pages == Pages::Fresh ? "archive open, fresh pages (core)" : "archive open (core)";
    if (!Chosen(name)) return;
    const std::string path = Path(std::string("members-") + size + ".mpq");
    bench::TableSpans spans;
    {
        OpenedArchive probe;
        if (!probe.Open(path) || !bench::FindTableSpans(probe.source, probe.archive, &spans))
            bench::Fail("cannot open " + path);
    }
    std::unique_ptr<OpenedArchive> opened;
    bench::Timed ours;
    ours.run = [&] {
        opened.reset(new OpenedArchive);
        if (!opened->Open(path)) bench::Fail("open failed on " + path);
        sink = uint32_t(opened->archive.HashEntriesPresent());
    };
    ours.finish = [&] { opened.reset(); };
    TableRead tables;
    bench::Timed floor;
    floor.run = [&] {
        if (!tables.Read(path, spans)) bench::Fail("the table read failed on " + path);
    };
    floor.finish = [&] { tables.Release(); };
    UsePages(pages);
    CompareAndPrint(name, size, ours, floor, 1.2);
    UsePages(Pages::Touched);
}

enum class Floor { Inflate, Bunzip2, FileRead };

// Ours reads the member from `archiveFile`; the floor decodes the same
// member's sectors from `floorFile` in memory (for Inflate and Bunzip2) or
// reads its bytes from `archiveFile` with one pread (FileRead). The
// floor's member must hold the same bytes as ours.
void BenchRead(const char* caseName, const char* archiveFile, const char* floorFile, const char* size,
               Floor floorKind, double goal) {
    if (!Chosen(caseName)) return;
    const std::string name = std::string("data\\") + size + ".bin";
    OpenedArchive opened, floorArchive;
    bench::MemberSectors sectors;
    storm::BlockEntry block;
    if (!opened.Open(Path(archiveFile)) || !opened.archive.Find(name.c_str(), &block) ||
        (floorKind != Floor::FileRead && (!floorArchive.Open(Path(floorFile)) ||
                                          !sectors.Load(floorArchive.source, floorArchive.archive, name.c_str()))))
        bench::Fail("cannot load " + name + " from " + archiveFile + " and " + floorFile);
    const int fd = open(Path(archiveFile).c_str(), O_RDONLY);
    // Both write into buffers touched beforehand; the floor's bytes must
    // be the member's.
    std::vector<uint8_t> out(block.size, 1), check(block.size, 2);
    bench::Timed ours;
    ours.run = [&] {
        if (storm::ReadMember(opened.source, block, opened.archive.SectorShift(), name.c_str(), out.data(),
                              block.size) != storm::ReadResult::Ok)
            bench::Fail("ReadMember failed on " + name);
    };
    bench::Timed floor;
    floor.run = [&] {
        bool good = false;
        if (floorKind == Floor::Inflate) good = sectors.InflateAll(check.data());
        if (floorKind == Floor::Bunzip2) good = sectors.Bunzip2All(check.data());
        if (floorKind == Floor::FileRead)
            good = pread(fd, check.data(), block.size, off_t(block.position)) == ssize_t(block.size);
        if (!good) bench::Fail("the floor failed on " + name);
    };
    ours.run();
    floor.run();
    if (out != check) bench::Fail("ours and the floor disagree on " + name);
    CompareAndPrint(caseName, size, ours, floor, goal, block.size);
    close(fd);
}

// The context's walk done with the core: open the archive, map the list and
// look every line up as storm.dll does, with the very line walk the context
// runs. The floor reads and decrypts the archive's tables, as any open does,
// maps the list and does what looking up every line needs (LookUpListLines).
// Both give back what they hold outside the timed part.
void BenchWalk(const char* lines, const char* members, size_t expected) {
    const char* caseName = "list walk (core)";
    if (!Chosen(caseName)) return;
    const std::string archivePath = Path(std::string("members-") + members + ".mpq");
    const std::string listPath = Path(std::string("walk-") + lines + ".txt");
    std::vector<uint8_t> listed;
    bench::TableSpans spans;
    {
        OpenedArchive opened;
        MappedFile list(listPath);
        TableRead tables;
        const bool prepared =
            opened.Open(archivePath) && list.View() &&
            bench::FindTableSpans(opened.source, opened.archive, &spans) && tables.Read(archivePath, spans) &&
            bench::ListMembers(list.View(), list.Size(), opened.archive, tables.Hash(), bench::HashEntries(spans),
                               &listed);
        if (!prepared) bench::Fail("cannot prepare the walk of " + listPath + " over " + archivePath);
    }
    std::unique_ptr<OpenedArchive> opened;
    std::unique_ptr<MappedFile> list;
    size_t found = 0;
    auto release = [&] {
        if (found != expected) bench::Fail("a walk found the wrong count in " + listPath);
        opened.reset();
        list.reset();
    };
    bench::Timed ours;
    ours.run = [&] {
        opened.reset(new OpenedArchive);
        list.reset(new MappedFile(listPath));
        if (!opened->Open(archivePath) || !list->View()) bench::Fail("open failed on " + archivePath);
        found = 0;
        // The lookup storm.dll makes: the block's index, its entry left for the read.
        WalkListLines(list->View(), list->Size(), [&](const char* name) {
            storm::PendingLookup lookup;
            uint32_t blockIndex = 0;
            found += opened->archive.BeginLookup(name, &lookup) && opened->archive.FinishLookup(lookup, &blockIndex);
        });
    };
    ours.finish = release;
    TableRead tables;
    bench::Timed floor;
    floor.run = [&] {
        list.reset(new MappedFile(listPath));
        if (!tables.Read(archivePath, spans) || !list->View()) bench::Fail("the table read failed on " + archivePath);
        sink = bench::LookUpListLines(list->View(), list->Size(), listed, tables.Hash(), bench::HashEntries(spans),
                                      &found);
    };
    floor.finish = [&] {
        tables.Release();
        release();
    };
    CompareAndPrint(caseName, lines, ours, floor, 1.25);
}

// An archive made by our writer and opened in memory.
struct ArchiveInMemory {
    explicit ArchiveInMemory(std::vector<uint8_t> made) : bytes(std::move(made)), source(bytes.data(), bytes.size()) {
        opened = archive.Open(&source);
    }
    std::vector<uint8_t> bytes;
    storm::MemorySource source;
    storm::Archive archive;
    bool opened = false;
};

// Empty members with the names of even ids, in a hash table of `entries`.
std::unique_ptr<ArchiveInMemory> TableOfMembers(uint32_t entries, uint32_t members) {
    std::vector<mpqwriter::Member> list(members);
    for (uint32_t i = 0; i < members; ++i) list[i].name = bench::MemberName(2 * i);
    mpqwriter::Options options;
    options.hashTableEntries = entries;
    return std::unique_ptr<ArchiveInMemory>(new ArchiveInMemory(mpqwriter::BuildArchive(list, options)));
}

// Lookups of absent names (odd ids) in a hash table of 2^18 entries with
// none empty, against the same lookups in a half-empty table of that size.
// The probe alone would walk the full table whole for each name; the
// lookup index built at open makes both cost about the same.
void BenchAbsentLookups() {
    const char* caseName = "absent lookups, full table against half-empty (core)";
    if (!Chosen(caseName)) return;
    const uint32_t entries = 1u << 18;
    const std::unique_ptr<ArchiveInMemory> full = TableOfMembers(entries, entries);
    const std::unique_ptr<ArchiveInMemory> half = TableOfMembers(entries, entries / 2);
    if (!full->opened || !half->opened) bench::Fail("cannot open the tables of names");
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 20000; ++i) names.push_back(bench::MemberName(2 * (entries + i) + 1));
    auto lookUp = [&names](const ArchiveInMemory& table) {
        bench::Timed side;
        side.run = [&names, &table] {
            storm::BlockEntry block;
            for (const std::string& name : names) {
                if (table.archive.Find(name.c_str(), &block)) bench::Fail("an absent name was found");
            }
        };
        return side;
    };
    CompareAndPrint(caseName, "2^18", lookUp(*full), lookUp(*half), 3.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: storm_core_bench FOLDER [CASE...]\n");
        return 2;
    }
    folder = argv[1];
    chosen.assign(argv + 2, argv + argc);
    UsePages(Pages::Touched);
    for (const char* size : {"1k", "10k", "100k"}) {
        BenchOpen(size, Pages::Touched);
        BenchOpen(size, Pages::Fresh);
    }
    for (const char* size : {"1m", "8m", "64m"}) {
        BenchRead("read zlib (core)", "read-zlib.mpq", "read-zlib.mpq", size, Floor::Inflate, 1.1);
        // Explode against inflate: the same bytes, stored as zlib sectors.
        BenchRead("read implode (core)", "read-implode.mpq", "read-zlib.mpq", size, Floor::Inflate, 1.25);
        BenchRead("read stored (core)", "read-stored.mpq", "read-stored.mpq", size, Floor::FileRead, 1.2);
    }
    for (const char* size : {"1m", "8m"})
        BenchRead("read bzip2 (core)", "read-bzip2.mpq", "read-bzip2.mpq", size, Floor::Bunzip2, 1.1);
    BenchWalk("10k", "1k", 1000);
    BenchWalk("100k", "10k", 10000);
    BenchWalk("1m", "100k", 100000);
    BenchWalk("4m", "400k", 400000);
    BenchAbsentLookups();
    return 0;
}
