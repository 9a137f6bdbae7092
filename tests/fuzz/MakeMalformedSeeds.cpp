// Writes every archive of the malformed-archive table, and the costly
// archives of under a MiB or so, into a directory, as seeds for the
// reader's fuzzer: mutations then start from the damage and the claims
// that readers are known to meet.
// Usage: make_malformed_seeds <directory>
#include "tests/reliability/CostlyArchives.h"
#include "tests/reliability/MalformedArchives.h"
#include "tools/MpqWriter.h"

#include <cstdio>
#include <string>
#include <utility>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (const reliability::MalformedArchive& row : reliability::MalformedArchives())
        seeds.push_back({"malformed", row.bytes});
    for (const reliability::CostlyArchive& row : reliability::CostlyArchives(false))
        seeds.push_back({"costly", row.bytes});
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "/%s-%03u", seeds[i].first.c_str(), unsigned(i));
        if (!mpqwriter::WriteFileBytes(argv[1] + std::string(name), seeds[i].second)) {
            std::fprintf(stderr, "%s: cannot write %s%s\n", argv[0], argv[1], name);
            return 1;
        }
    }
    return 0;
}
