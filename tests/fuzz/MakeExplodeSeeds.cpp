// Writes the explode fuzz target's seed corpus: streams from our implode
// of text and noise, each behind the two bytes that pick Explode's room
// (here too little and enough) and the Exploder's input pieces.
// Usage: make_explode_seeds <directory>
#include "tools/MpqWriter.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    unsigned written = 0;
    for (size_t size : {1, 40, 700, 5000, 15000})
        for (bool coded : {false, true})
            for (unsigned dictionaryBits : {4u, 5u, 6u}) {
                const bool text = (size + dictionaryBits) % 3 != 0;
                const std::vector<uint8_t> data = mpqwriter::TestBytes(size, unsigned(size) + dictionaryBits, text);
                const std::vector<uint8_t> stream = mpqwriter::Implode(data.data(), data.size(), coded, dictionaryBits);
                const size_t enough = (size + 63) / 64;
                const uint8_t room = uint8_t(written % 2 ? enough : enough / 2);
                std::vector<uint8_t> seed = {room, uint8_t(written % 3 == 0 ? 0 : 1 + written % 13)};
                seed.insert(seed.end(), stream.begin(), stream.end());
                const std::string path = std::string(argv[1]) + "/implode-" + std::to_string(written++);
                std::FILE* f = std::fopen(path.c_str(), "wb");
                const bool good = f && std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
                if (!f || std::fclose(f) != 0 || !good) {
                    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
                    return 1;
                }
            }
    return 0;
}
