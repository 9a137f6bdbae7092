// libFuzzer target for the list walk: any bytes as a list file, walked by
// the archive context's own line splitter (archive/ListLines.h) against a
// small archive from our writer, every name looked up in the reader core and
// every member found read whole. The names looked up are held to the walk's
// rules written out plainly, so a wrong split is a finding too.
#include "archive/ListLines.h"
#include "storm/ByteSource.h"
#include "storm/MemberReader.h"
#include "storm/MpqArchive.h"
#include "tools/MpqWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names as the archive's lookup compares them: ASCII case and the separator folded.
std::string Folded(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c == '/') c = '\\';
    }
    return out;
}

struct SmallArchive {
    SmallArchive() {
        const char* const names[] = {"a.txt", "dir\\b.bin", "(listfile)", "", " spaced name ", "\xe9t\xe9.txt"};
        uint32_t seed = 1;
        for (const char* name : names) {
            mpqwriter::Member m;
            m.name = name;
            m.data = mpqwriter::TestBytes(100 + 300 * seed, seed, true);
            m.packing = seed % 2 ? mpqwriter::Packing::Zlib : mpqwriter::Packing::Implode;
            m.encrypted = seed % 3 == 0;
            members.push_back(m);
            ++seed;
        }
        mpqwriter::Member longest;
        longest.name = std::string(LIST_LINE_SIZE - 1, 'n');
        longest.data = mpqwriter::TestBytes(77, 99, false);
        members.push_back(longest);
        bytes = mpqwriter::BuildArchive(members, mpqwriter::Options());
        source.reset(new storm::MemorySource(bytes.data(), bytes.size()));
        if (bytes.empty() || !archive.Open(source.get())) {
            std::fprintf(stderr, "list_walk_fuzz: the small archive does not open\n");
            std::abort();
        }
    }
    // The index of the member `name` finds, or -1.
    int Named(const std::string& name) const {
        for (size_t i = 0; i < members.size(); ++i)
            if (Folded(members[i].name) == Folded(name)) return int(i);
        return -1;
    }

    std::vector<mpqwriter::Member> members;
    std::vector<uint8_t> bytes;
    std::unique_ptr<storm::MemorySource> source;
    storm::Archive archive;
};

// The walk's rules, plainly: LF ends a line, CR is dropped, a line of more
// than 299 bytes is skipped, so is a line that holds a zero byte, and what
// follows the last LF is not a line.
std::vector<std::string> ExpectedLookups(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            if (line.size() < LIST_LINE_SIZE && line.find('\0') == std::string::npos) names.push_back(line);
            line.clear();
        } else if (data[i] != '\r') {
            line.push_back(char(data[i]));
        }
    }
    return names;
}

void Fail(const char* what) {
    std::fprintf(stderr, "list_walk_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SmallArchive small;
    std::vector<std::string> lookedUp;
    std::vector<bool> read(small.members.size(), false);
    WalkListLines(data, size, [&](const char* name) {
        if (std::strlen(name) >= LIST_LINE_SIZE) Fail("a name longer than the line buffer");
        lookedUp.push_back(name);
        storm::BlockEntry block;
        const int expected = small.Named(name);
        if (!small.archive.Find(name, &block)) {
            if (expected >= 0) Fail("a listed member was not found");
            return;
        }
        if (expected < 0) Fail("a name the archive does not hold was found");
        // Each member is read once per list: the walk, not the reader, is the target here.
        if (read[size_t(expected)]) return;
        read[size_t(expected)] = true;
        const std::vector<uint8_t>& bytes = small.members[size_t(expected)].data;
        std::vector<uint8_t> out(block.size + 1);
        if (storm::ReadMember(*small.source, block, small.archive.SectorShift(), name, out.data(), block.size) !=
                storm::ReadResult::Ok ||
            block.size != bytes.size() || std::memcmp(out.data(), bytes.data(), block.size) != 0)
            Fail("a member found did not read its bytes");
    });
    if (lookedUp != ExpectedLookups(data, size)) Fail("the names looked up break the walk's rules");
    return 0;
}
