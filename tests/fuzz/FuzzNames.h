// The member names the storm fuzz target looks up; the seed archives are
// made with exactly these, so mutations start from members that are found.
#ifndef TESTS_FUZZ_FUZZNAMES_H
#define TESTS_FUZZ_FUZZNAMES_H

namespace fuzznames {

const char* const kNames[] = {
    "(listfile)", "a.txt", "dir\\b.bin", "c.dat", "sound\\d.wav", "e", "locale.txt",
};
const unsigned kNameCount = sizeof kNames / sizeof kNames[0];

}  // namespace fuzznames

#endif
