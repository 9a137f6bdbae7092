// Writes every archive of the malformed-archive table into a directory, as
// seeds for the reader's fuzzer: mutations then start from the damage
// that readers are known to meet.
// Usage: make_malformed_seeds <directory>
#include "tests/reliability/MalformedArchives.h"
#include "tools/MpqWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::vector<reliability::MalformedArchive> rows = reliability::MalformedArchives();
    for (size_t i = 0; i < rows.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/malformed-%03u", unsigned(i));
        if (!mpqwriter::WriteFileBytes(argv[1] + std::string(name), rows[i].bytes)) {
            std::fprintf(stderr, "%s: cannot write %s%s\n", argv[0], argv[1], name);
            return 1;
        }
    }
    return 0;
}
