// Names for the benchmark archives and lists.
#include "bench/BenchNames.h"

#include <cstdio>

namespace bench {
namespace {

const char* const kFolders[] = {
    "unit",  "sound", "music", "menus",  "tiles",   "res",    "table", "scripts", "faces",  "data",
    "local", "font",  "maps",  "campaign", "north", "south", "east",  "neutral", "effects", "ui",
};
const char* const kStems[] = {
    "ranger", "tank", "worker", "guard", "warden", "glider", "digger", "hunter", "scout", "carrier",
    "theme",  "click", "attack", "death", "ready", "what",  "yes",   "angry",  "title", "victory",
};
// An empty extension leaves the dot out; "tar.gz" gives a name with two dots.
const char* const kExtensions[] = {"wav", "pcx", "png", "avi", "txt", "bin", "dat", "tbl", "", "tar.gz"};

// Takes the array by reference so that N is deduced; a plain pointer would not compile here.
template <typename T, size_t N> size_t CountOf(T (&)[N]) { return N; }

}  // namespace

// The id seeds the generator, so separate calls give the same name for the same id and archives
// and lists agree. Reordering the draws or the tables changes the names. The number makes each
// name unique: no stem contains a digit, and id 42 always gives "0000042" after the stem.
std::string MemberName(uint32_t id) {
    Random random(id);
    std::string name;
    const unsigned depth = 1 + random.Next() % 3;
    for (unsigned i = 0; i < depth; ++i) {
        name += kFolders[random.Next() % CountOf(kFolders)];
        name += '\\';
    }
    name += kStems[random.Next() % CountOf(kStems)];
    // Seven digits is a minimum width; the largest id has ten, which still fits with the
    // terminator.
    char number[16];
    std::snprintf(number, sizeof number, "%07u", id);
    name += number;
    const char* extension = kExtensions[random.Next() % CountOf(kExtensions)];
    if (*extension) {
        name += '.';
        name += extension;
    }
    return name;
}

}  // namespace bench
