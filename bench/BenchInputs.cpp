// Makes every input of the benchmarks with our writer, into one folder:
//   members-{1k,10k,100k,400k}.mpq  small stored members with names of a typical archive's shape
//   rows-{1k,10k,100k}.txt      every member of the archive of that size, shuffled
//   walk-{10k,100k,1m,4m}.txt   lines of which a tenth name the members of the
//                               archive a tenth the size; the rest are misses
//   memory-{10k,100k,1m}.txt    the 1000 members of members-1k.mpq among misses
//   read-{zlib,implode,stored}.mpq  data\1m.bin, data\8m.bin and data\64m.bin
//                               in 4 KiB sectors, text-like content
//   read-bzip2.mpq              data\1m.bin and data\8m.bin the same way, in bzip2
//   extract.mpq, extract.txt    1000 zlib members of 64 KiB, and their names
//   big.txt                     names data\64m.bin
// Usage: bench_inputs FOLDER
#include "bench/BenchNames.h"
#include "tools/MpqWriter.h"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using mpqwriter::Member;
using mpqwriter::Packing;

struct Size {
    const char* label;
    uint32_t count;
};
const Size kArchiveSizes[] = {{"1k", 1000}, {"10k", 10000}, {"100k", 100000}, {"400k", 400000}};
// Each list walks the archive of the same place above, ten times its lines.
const Size kListSizes[] = {{"10k", 10000}, {"100k", 100000}, {"1m", 1000000}, {"4m", 4000000}};
// The sizes with a list of rows and a list for the memory figures.
const size_t kRowSizes = 3;
const Size kMemberSizes[] = {{"1m", 1u << 20}, {"8m", 8u << 20}, {"64m", 64u << 20}};

const uint32_t kMemoryListMembers = 1000;
const uint32_t kExtractMembers = 1000;
const uint32_t kExtractMemberSize = 64 * 1024;

std::string MemberId(uint32_t i) { return bench::MemberName(2 * i); }
std::string MissId(uint32_t i) { return bench::MemberName(2 * i + 1); }

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
        if (text.size() > (1u << 20)) {
            std::fwrite(text.data(), 1, text.size(), file);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), file);
    return std::fclose(file) == 0;
}

void Shuffle(std::vector<std::string>& lines, uint32_t seed) {
    bench::Random random(seed);
    for (size_t i = lines.size(); i > 1; --i) std::swap(lines[i - 1], lines[random.Next() % i]);
}

bool WriteArchive(const std::string& path, const std::vector<Member>& members) {
    const std::vector<uint8_t> bytes = mpqwriter::BuildArchive(members, mpqwriter::Options());
    return !bytes.empty() && mpqwriter::WriteFileBytes(path, bytes);
}

// The archive of `size` members, and with `rows` its list of rows.
bool MakeNameArchive(const std::string& folder, const Size& size, bool rows) {
    std::vector<Member> members(size.count);
    std::vector<std::string> names(size.count);
    for (uint32_t i = 0; i < size.count; ++i) {
        bench::Random random(i);
        members[i].name = MemberId(i);
        members[i].data = mpqwriter::TestBytes(random.Next() % 600, i, false);
        names[i] = members[i].name;
    }
    Shuffle(names, size.count);
    return WriteArchive(folder + "/members-" + size.label + ".mpq", members) &&
           (!rows || WriteLines(folder + "/rows-" + size.label + ".txt", names));
}

// `lines` lines: the first `members` member names among misses, shuffled.
bool MakeList(const std::string& path, uint32_t lines, uint32_t members) {
    std::vector<std::string> names;
    names.reserve(lines);
    for (uint32_t i = 0; i < members; ++i) names.push_back(MemberId(i));
    for (uint32_t i = 0; names.size() < lines; ++i) names.push_back(MissId(i));
    Shuffle(names, lines + members);
    return WriteLines(path, names);
}

// The members of kMemberSizes, the first `sizes` of them.
bool MakeReadArchive(const std::string& path, Packing packing, size_t sizes = 3) {
    std::vector<Member> members;
    uint32_t seed = 1;
    for (const Size& size : kMemberSizes) {
        if (members.size() == sizes) break;
        Member m;
        m.name = std::string("data\\") + size.label + ".bin";
        m.data = mpqwriter::TestBytes(size.count, seed++, true);
        m.packing = packing;
        members.push_back(std::move(m));
    }
    return WriteArchive(path, members);
}

bool MakeExtractArchive(const std::string& folder) {
    std::vector<Member> members(kExtractMembers);
    std::vector<std::string> names(kExtractMembers);
    for (uint32_t i = 0; i < kExtractMembers; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "extract\\file%04u.dat", i);
        members[i].name = name;
        members[i].data = mpqwriter::TestBytes(kExtractMemberSize, 1000 + i, true);
        members[i].packing = Packing::Zlib;
        names[i] = name;
    }
    return WriteArchive(folder + "/extract.mpq", members) && WriteLines(folder + "/extract.txt", names);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_inputs FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The big compressed archives take the longest; they are made beside the rest.
    bool zlibMade = false, implodeMade = false, bzip2Made = false;
    std::thread zlib([&] { zlibMade = MakeReadArchive(folder + "/read-zlib.mpq", Packing::Zlib); });
    std::thread implode([&] { implodeMade = MakeReadArchive(folder + "/read-implode.mpq", Packing::Implode); });
    std::thread bzip2([&] { bzip2Made = MakeReadArchive(folder + "/read-bzip2.mpq", Packing::Bzip2, 2); });

    bool made = MakeReadArchive(folder + "/read-stored.mpq", Packing::Stored) && MakeExtractArchive(folder) &&
                WriteLines(folder + "/big.txt", {"data\\64m.bin"});
    for (size_t i = 0; i < 4; ++i) {
        const Size& list = kListSizes[i];
        made = made && MakeNameArchive(folder, kArchiveSizes[i], i < kRowSizes) &&
               MakeList(folder + "/walk-" + list.label + ".txt", list.count, kArchiveSizes[i].count) &&
               (i >= kRowSizes || MakeList(folder + "/memory-" + list.label + ".txt", list.count, kMemoryListMembers));
    }
    zlib.join();
    implode.join();
    bzip2.join();
    if (!made || !zlibMade || !implodeMade || !bzip2Made) {
        std::fprintf(stderr, "bench_inputs: could not write the inputs into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
