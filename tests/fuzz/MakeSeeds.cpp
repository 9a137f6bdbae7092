// Writes the storm fuzz target's seed corpus: small archives from our
// writer, one for each feature the reader supports.
// Usage: make_storm_seeds <directory>
#include "tests/fuzz/FuzzNames.h"
#include "tools/MpqWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using mpqwriter::Member;
using mpqwriter::Options;
using mpqwriter::Packing;
using mpqwriter::TestBytes;

// The same size, seed and compressible flag are handed straight to TestBytes; encryption, locale
// and the other traits stay at Member's defaults until the caller sets them.
Member Make(const char* name, size_t size, uint32_t seed, Packing packing, bool compressible = true) {
    Member m;
    m.name = name;
    m.data = TestBytes(size, seed, compressible);
    m.packing = packing;
    return m;
}

// Every name of the fuzz list, in a mix of packings, kept small.
std::vector<Member> Members(unsigned variant) {
    std::vector<Member> members;
    const Packing packings[] = {Packing::Stored,          Packing::Zlib,  Packing::Implode,
                                Packing::ImplodeByMask,   Packing::Bzip2, Packing::ZlibThenImplode,
                                Packing::ImplodeThenBzip2, Packing::ZlibImplodeBzip2};
    const unsigned packingCount = sizeof packings / sizeof packings[0];
    for (unsigned i = 0; i < fuzznames::kNameCount; ++i) {
        // There are eight packings but seven names, so one archive leaves one out: variant 0 lacks
        // ZlibImplodeBzip2, variant 1 lacks Stored but gives ZlibImplodeBzip2 to the last name.
        // The shift by variant is what brings every packing into the corpus.
        const Packing packing = packings[(i + variant) % packingCount];
        // Sizes cycle through 300, 1000, 1700 and 2400 bytes.
        Member m = Make(fuzznames::kNames[i], 300 + 700 * ((i + variant) % 4), i + variant, packing, (i % 3) != 0);
        m.encrypted = (i + variant) % 2 == 1;
        // Sums 1, 5 and 9 are encrypted with fixKey, 3 and 7 without it, so both kinds of key
        // occur.
        m.fixKey = m.encrypted && (i + variant) % 4 == 1;
        m.singleUnit = (i + variant) % 5 == 3;
        // A single unit has no sectors to check, so a sum of 8, which meets both conditions, gets
        // no checksums.
        m.sectorChecksums = (i + variant) % 3 == 2 && !m.singleUnit;
        m.codedLiterals = (i + variant) % 2 == 0;
        m.dictionaryBits = 4 + (i + variant) % 3;
        members.push_back(m);
    }
    // This is the last entry of kNames, so reordering that list moves the locale to another name.
    members.back().locale = 0x409;
    return members;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    struct Seed {
        const char* file;
        unsigned variant;
        Options options;
    };
    std::vector<Seed> seeds;
    for (unsigned variant = 0; variant < 5; ++variant) {
        Options o;
        o.sectorShift = variant % 2 ? 0 : 1;  // small sectors: more sector tables per byte
        seeds.push_back({"plain", variant, o});
    }
    {
        Options o;
        o.formatVersion = 2;
        o.sectorShift = 0;
        seeds.push_back({"version2", 1, o});
    }
    {
        Options o;
        o.userDataBlock = true;
        // MPQ headers are looked for at multiples of 512 bytes, so a prefix of this length keeps
        // what follows on such a boundary.
        o.prefix = TestBytes(512, 99, false);
        o.sectorShift = 0;
        seeds.push_back({"userdata", 2, o});
    }
    {
        Options o;
        o.tablesBeforeData = true;
        o.deletedSlots = 3;
        o.hashTableEntries = 16;
        o.sectorShift = 0;
        seeds.push_back({"crowded", 3, o});
    }
    // The index runs on across the kinds, giving plain-0 to plain-4, then version2-5, userdata-6
    // and crowded-7; without it the five plain seeds would share one path.
    int index = 0;
    for (const Seed& s : seeds) {
        const std::vector<uint8_t> bytes = mpqwriter::BuildArchive(Members(s.variant), s.options);
        const std::string path = dir + "/" + s.file + "-" + std::to_string(index++) + ".mpq";
        // An empty result counts as a failed build and ends the run with code 1, leaving the seeds
        // already written in place.
        if (bytes.empty() || !mpqwriter::WriteFileBytes(path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
