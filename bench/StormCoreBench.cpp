// The reader core natively, each case against its floor, under Google
// Benchmark with the repetitions of all cases interleaved at random. Prints
// one line per case and size for bench/run.sh:
//   ROW <case> <size> <ours ms> <floor ms> <goal> <bytes>
// (median of the repetitions; bytes is what one run decodes, for MiB/s).
// Usage: storm_core_bench [benchmark flags] FOLDER, with bench_inputs' files.
#include "archive/ListLines.h"
#include "bench/BenchFloors.h"
#include "bench/BenchNames.h"
#include "storm/MemberReader.h"
#include "storm/MpqArchive.h"
#include "tools/MpqWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string folder;

struct Case {
    std::string name;
    std::string size;
    double goal;
    double bytes;
};
std::vector<Case> cases;

std::string Path(const std::string& file) { return folder + "/" + file; }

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

void Register(const Case& c, std::function<void(benchmark::State&)> ours,
              std::function<void(benchmark::State&)> floor) {
    cases.push_back(c);
    const std::string prefix = c.name + "|" + c.size + "|";
    benchmark::RegisterBenchmark((prefix + "ours").c_str(), ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "floor").c_str(), floor)->Unit(benchmark::kMillisecond);
}

// The least any reader does to open an archive: its file opened, both
// tables read into fresh buffers and decrypted. The floor of an open, and
// the archive's part of the floor of a list walk that opens its archive.
// The file and buffers go back when it is destroyed.
class TableRead {
public:
    TableRead() = default;
    TableRead(const TableRead&) = delete;
    TableRead& operator=(const TableRead&) = delete;
    ~TableRead() {
        if (file_) std::fclose(file_);
    }
    bool Read(const std::string& path, const bench::TableSpans& spans) {
        file_ = std::fopen(path.c_str(), "rb");
        const bool good = file_ && hash_.Allocate(spans.hashBytes) && block_.Allocate(spans.blockBytes) &&
                          fseeko(file_, off_t(spans.hashPosition), SEEK_SET) == 0 &&
                          std::fread(hash_.Get(), 1, hash_.Count(), file_) == hash_.Count() &&
                          fseeko(file_, off_t(spans.blockPosition), SEEK_SET) == 0 &&
                          std::fread(block_.Get(), 1, block_.Count(), file_) == block_.Count();
        if (good) bench::DecryptTables(hash_.Get(), hash_.Count(), block_.Get(), block_.Count());
        benchmark::DoNotOptimize(hash_.Get());
        benchmark::DoNotOptimize(block_.Get());
        return good;
    }
    // The decrypted hash table, once read.
    const uint8_t* Hash() const { return hash_.Get(); }

private:
    std::FILE* file_ = nullptr;
    storm::OwnedArray<uint8_t> hash_;
    storm::OwnedArray<uint8_t> block_;
};

// Where the heap's big blocks come from. Touched: from pages the process
// used before, as in a long benchmark run. Fresh: every block of 64 KiB or
// more is a new mapping whose pages fault in on first use, as for a user
// who opens one archive. Set at the start of each open case and put back
// to touched at its end, so the other cases always run on touched pages.
enum class Pages { Touched, Fresh };

void UsePages(Pages pages) {
    const bool fresh = pages == Pages::Fresh;
    mallopt(M_MMAP_THRESHOLD, fresh ? 64 * 1024 : 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, fresh ? 128 * 1024 : 512 * 1024 * 1024);
}

// Both sides free what they hold outside the timed part: ours closes the
// archive, the floor frees its table buffers.
void RegisterOpen(const char* size, Pages pages) {
    const std::string path = Path(std::string("members-") + size + ".mpq");
    auto spans = std::make_shared<bench::TableSpans>();
    OpenedArchive probe;
    if (!probe.Open(path) || !bench::FindTableSpans(probe.source, probe.archive, spans.get())) {
        std::fprintf(stderr, "storm_core_bench: cannot open %s\n", path.c_str());
        return;
    }
    const char* name = pages == Pages::Fresh ? "archive open, fresh pages (core)" : "archive open (core)";
    Register({name, size, 1.2, 0},
             [path, pages](benchmark::State& state) {
                 UsePages(pages);
                 for (auto _ : state) {
                     auto opened = std::make_unique<OpenedArchive>();
                     if (!opened->Open(path)) state.SkipWithError("open failed");
                     benchmark::DoNotOptimize(opened->archive.HashEntriesPresent());
                     state.PauseTiming();
                     opened.reset();
                     state.ResumeTiming();
                 }
                 UsePages(Pages::Touched);
             },
             [path, spans, pages](benchmark::State& state) {
                 UsePages(pages);
                 for (auto _ : state) {
                     auto tables = std::make_unique<TableRead>();
                     const bool good = tables->Read(path, *spans);
                     state.PauseTiming();
                     if (!good) state.SkipWithError("table read failed");
                     tables.reset();
                     state.ResumeTiming();
                 }
                 UsePages(Pages::Touched);
             });
}

enum class Floor { Inflate, Bunzip2, FileRead };

// Ours reads the member from `archiveFile`; the floor decodes the same
// member's sectors from `floorFile` in memory (for Inflate and Bunzip2) or
// reads its bytes from `archiveFile` (FileRead). The floor's member must
// hold the same bytes as ours.
void RegisterRead(const char* caseName, const char* archiveFile, const char* floorFile, const char* size,
                  Floor floorKind, double goal) {
    const std::string name = std::string("data\\") + size + ".bin";
    auto opened = std::make_shared<OpenedArchive>();
    OpenedArchive floorArchive;
    auto sectors = std::make_shared<bench::MemberSectors>();
    auto block = std::make_shared<storm::BlockEntry>();
    if (!opened->Open(Path(archiveFile)) || !opened->archive.Find(name.c_str(), block.get()) ||
        (floorKind != Floor::FileRead &&
         (!floorArchive.Open(Path(floorFile)) || !sectors->Load(floorArchive.source, floorArchive.archive, name.c_str())))) {
        std::fprintf(stderr, "storm_core_bench: cannot load %s from %s and %s\n", name.c_str(), archiveFile, floorFile);
        return;
    }
    // Both write into the same buffer, touched beforehand; the floor's
    // bytes must be the member's.
    auto out = std::make_shared<std::vector<uint8_t>>(block->size, 1);
    std::vector<uint8_t> check(block->size);
    const std::string archivePath = Path(archiveFile);
    if (storm::ReadMember(opened->source, *block, opened->archive.SectorShift(), name.c_str(), check.data(),
                          block->size) != storm::ReadResult::Ok) {
        std::fprintf(stderr, "storm_core_bench: cannot read %s\n", name.c_str());
        return;
    }
    if (floorKind != Floor::FileRead) {
        const bool decoded = floorKind == Floor::Inflate ? sectors->InflateAll(out->data()) : sectors->Bunzip2All(out->data());
        if (!decoded || *out != check) {
            std::fprintf(stderr, "storm_core_bench: the floor decodes %s wrongly\n", name.c_str());
            return;
        }
    }
    Register({caseName, size, goal, double(block->size)},
             [opened, block, out, name](benchmark::State& state) {
                 for (auto _ : state) {
                     if (storm::ReadMember(opened->source, *block, opened->archive.SectorShift(), name.c_str(),
                                           out->data(), block->size) != storm::ReadResult::Ok)
                         state.SkipWithError("read failed");
                     benchmark::ClobberMemory();
                 }
             },
             [floorKind, sectors, block, out, archivePath](benchmark::State& state) {
                 std::FILE* file = floorKind == Floor::FileRead ? std::fopen(archivePath.c_str(), "rb") : nullptr;
                 for (auto _ : state) {
                     bool good = false;
                     if (floorKind == Floor::Inflate) good = sectors->InflateAll(out->data());
                     if (floorKind == Floor::Bunzip2) good = sectors->Bunzip2All(out->data());
                     if (floorKind == Floor::FileRead)
                         good = file && fseeko(file, off_t(block->position), SEEK_SET) == 0 &&
                                std::fread(out->data(), 1, block->size, file) == block->size;
                     if (!good) state.SkipWithError("floor failed");
                     benchmark::ClobberMemory();
                 }
                 if (file) std::fclose(file);
             });
}

// bzip2 members against libbz2 decompressing the same sectors from memory.
void RegisterBzip2Reads() {
    for (const char* size : {"1m", "8m"})
        RegisterRead("read bzip2 (core)", "read-bzip2.mpq", "read-bzip2.mpq", size, Floor::Bunzip2, 1.1);
}

// The context's walk done with the core: open the archive, map the list and
// look every line up as storm.dll does, with the very line walk the context
// runs. The floor reads and decrypts the archive's tables, as any open does,
// hashes the list and reads the entry of every member it names. Both give
// back what they hold outside the timed part.
void RegisterWalk(const char* lines, const char* members) {
    const std::string archivePath = Path(std::string("members-") + members + ".mpq");
    const std::string listPath = Path(std::string("walk-") + lines + ".txt");
    auto listed = std::make_shared<std::vector<uint8_t>>();
    auto spans = std::make_shared<bench::TableSpans>();
    {
        OpenedArchive opened;
        MappedFile list(listPath);
        TableRead tables;
        const bool prepared =
            opened.Open(archivePath) && list.View() &&
            bench::FindTableSpans(opened.source, opened.archive, spans.get()) && tables.Read(archivePath, *spans) &&
            bench::ListMembers(list.View(), list.Size(), opened.archive, tables.Hash(), bench::HashEntries(*spans),
                               listed.get());
        if (!prepared) {
            std::fprintf(stderr, "storm_core_bench: cannot prepare the walk of %s over %s\n", listPath.c_str(),
                         archivePath.c_str());
            return;
        }
    }
    Register({"list walk (core)", lines, 1.3, 0},
             [archivePath, listPath](benchmark::State& state) {
                 for (auto _ : state) {
                     auto opened = std::make_unique<OpenedArchive>();
                     auto list = std::make_unique<MappedFile>(listPath);
                     if (!opened->Open(archivePath) || !list->View()) state.SkipWithError("open failed");
                     unsigned found = 0;
                     // The lookup storm.dll makes: the block's index, its entry left for the read.
                     WalkListLines(list->View(), list->Size(), [&](const char* name) {
                         storm::PendingLookup lookup;
                         uint32_t blockIndex = 0;
                         found += opened->archive.BeginLookup(name, &lookup) &&
                                  opened->archive.FinishLookup(lookup, &blockIndex);
                     });
                     benchmark::DoNotOptimize(found);
                     state.PauseTiming();
                     opened.reset();
                     list.reset();
                     state.ResumeTiming();
                 }
             },
             [archivePath, listPath, listed, spans](benchmark::State& state) {
                 for (auto _ : state) {
                     auto tables = std::make_unique<TableRead>();
                     auto list = std::make_unique<MappedFile>(listPath);
                     if (!tables->Read(archivePath, *spans) || !list->View()) state.SkipWithError("read failed");
                     size_t found = 0;
                     benchmark::DoNotOptimize(bench::LookUpListLines(list->View(), list->Size(), *listed,
                                                                     tables->Hash(), bench::HashEntries(*spans), &found));
                     state.PauseTiming();
                     tables.reset();
                     list.reset();
                     state.ResumeTiming();
                 }
             });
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
std::shared_ptr<ArchiveInMemory> TableOfMembers(uint32_t entries, uint32_t members) {
    std::vector<mpqwriter::Member> list(members);
    for (uint32_t i = 0; i < members; ++i) list[i].name = bench::MemberName(2 * i);
    mpqwriter::Options options;
    options.hashTableEntries = entries;
    return std::make_shared<ArchiveInMemory>(mpqwriter::BuildArchive(list, options));
}

// Lookups of absent names (odd ids) in a hash table of 2^18 entries with
// none empty, against the same lookups in a half-empty table of that size.
// The probe alone would walk the full table whole for each name; the
// lookup index built at open makes both cost about the same.
void RegisterAbsentLookups() {
    const uint32_t entries = 1u << 18;
    auto full = TableOfMembers(entries, entries);
    auto half = TableOfMembers(entries, entries / 2);
    if (!full->opened || !half->opened) {
        std::fprintf(stderr, "storm_core_bench: cannot open the tables of names\n");
        return;
    }
    auto names = std::make_shared<std::vector<std::string>>();
    for (uint32_t i = 0; i < 20000; ++i) names->push_back(bench::MemberName(2 * (entries + i) + 1));
    auto lookUp = [names](const std::shared_ptr<ArchiveInMemory>& table) {
        return [names, table](benchmark::State& state) {
            storm::BlockEntry block;
            for (auto _ : state) {
                unsigned found = 0;
                for (const std::string& name : *names) found += table->archive.Find(name.c_str(), &block) ? 1 : 0;
                if (found != 0) state.SkipWithError("an absent name was found");
                benchmark::DoNotOptimize(found);
            }
        };
    };
    Register({"absent lookups, full table against half-empty (core)", "2^18", 3.0, 0}, lookUp(full), lookUp(half));
}

// Keeps every repetition's time and prints the medians as ROW lines.
class RowReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
    }
    void Finalize() override {
        for (const Case& c : cases) {
            const std::string prefix = c.name + "|" + c.size + "|";
            const double ours = Median(prefix + "ours"), floor = Median(prefix + "floor");
            if (ours < 0 || floor < 0) continue;
            std::printf("ROW\t%s\t%s\t%.4f\t%.4f\t%.2f\t%.0f\n", c.name.c_str(), c.size.c_str(), ours, floor, c.goal,
                        c.bytes);
        }
        std::fflush(stdout);
    }

private:
    double Median(const std::string& name) {
        std::vector<double>& t = times_[name];
        if (t.empty()) return -1;
        std::sort(t.begin(), t.end());
        return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: storm_core_bench [benchmark flags] FOLDER\n");
        return 2;
    }
    folder = argv[1];
    UsePages(Pages::Touched);
    for (const char* size : {"1k", "10k", "100k"}) {
        RegisterOpen(size, Pages::Touched);
        RegisterOpen(size, Pages::Fresh);
    }
    for (const char* size : {"1m", "8m", "64m"}) {
        RegisterRead("read zlib (core)", "read-zlib.mpq", "read-zlib.mpq", size, Floor::Inflate, 1.1);
        // Explode against inflate: the same bytes, stored as zlib sectors.
        RegisterRead("read implode (core)", "read-implode.mpq", "read-zlib.mpq", size, Floor::Inflate, 1.25);
        RegisterRead("read stored (core)", "read-stored.mpq", "read-stored.mpq", size, Floor::FileRead, 1.2);
    }
    RegisterBzip2Reads();
    RegisterWalk("10k", "1k");
    RegisterWalk("100k", "10k");
    RegisterWalk("1m", "100k");
    RegisterAbsentLookups();
    RowReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
