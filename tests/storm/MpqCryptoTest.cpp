// The hash and cipher against the format's published check values.
#include "storm/MpqCrypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using storm::HashName;

// The table holds 0x500 words in five groups of 256, one for each of the four hash types and the
// last for the cipher. The indices checked include the starts of groups 0, 1 and 4 and the very
// last word, since a slip in generating the table would spoil what comes after it.
TEST(MpqCrypto, CryptTableEntries) {
    const uint32_t* t = storm::CryptTable();
    EXPECT_EQ(t[0], 0x55C636E2u);
    EXPECT_EQ(t[1], 0x02BE0170u);
    EXPECT_EQ(t[2], 0x584B71D4u);
    EXPECT_EQ(t[3], 0x2984F00Eu);
    EXPECT_EQ(t[4], 0xB682C809u);
    EXPECT_EQ(t[0x100], 0x76F8C1B1u);
    EXPECT_EQ(t[0x400], 0x193AA698u);
    EXPECT_EQ(t[0x4FF], 0x7303286Cu);
}

struct HashCase {
    const char* name;
    // Indexed by hash type: 0 the table index, 1 and 2 the two name checks, 3 the key. The key
    // values of the first two rows, 0xC3AF3770 and 0xEC83B3A3, are the keys used in the encryption
    // test below.
    uint32_t h[4];
};

TEST(MpqCrypto, NameHashesOfAllFourTypes) {
    // The last three rows differ only in case and slash and share all four values, because hashing
    // folds both.
    const HashCase cases[] = {
        {"(hash table)", {0xF5C5EFE2, 0x58BEDBFC, 0x538990CE, 0xC3AF3770}},
        {"(block table)", {0x9D719D2B, 0x68E86AFE, 0xB67F061B, 0xEC83B3A3}},
        {"(listfile)", {0x5F3DE859, 0xFD657910, 0x4E9B98A7, 0x2D2F0A94}},
        {"(attributes)", {0x4383ADCE, 0xD38437CB, 0x07DFEAEC, 0x50E314AF}},
        {"dir\\file.txt", {0xDAC39EB5, 0x6222AB90, 0xD05E1B0C, 0x8D2AE60B}},
        {"DIR\\FILE.TXT", {0xDAC39EB5, 0x6222AB90, 0xD05E1B0C, 0x8D2AE60B}},
        {"dir/file.txt", {0xDAC39EB5, 0x6222AB90, 0xD05E1B0C, 0x8D2AE60B}},
    };
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned type = 0; type < 4; ++type)
            EXPECT_EQ(HashName(c.name, storm::HashType(type)), c.h[type]) << "type " << type;
        // The lookup's combined hashing must agree with the separate hashes; it has no key, so
        // h[3] is not compared.
        const storm::NameHashes fused = storm::HashForLookup(c.name);
        EXPECT_EQ(fused.index, c.h[0]);
        EXPECT_EQ(fused.nameA, c.h[1]);
        EXPECT_EQ(fused.nameB, c.h[2]);
    }
}

// The two hashes that start a lookup against HashName: over names that
// hold every byte value from 1 to 255, followed by others (the last byte's
// step cannot show in the result), in every place of a word.
TEST(MpqCrypto, SearchStartIsTheFirstTwoHashes) {
    std::vector<std::string> names = {"", "a", "(listfile)", "dir/File.TXT", "units\\walker\\Model.bin"};
    // Up to seven leading characters move each byte value through all eight places of a 64-bit
    // word.
    for (unsigned shift = 0; shift < 8; ++shift) {
        std::string up(shift, 'x'), down(shift, 'x');
        for (unsigned c = 1; c < 256; ++c) {
            up += char(c);
            // Runs from 255 down to 1. Zero is left out because it would end the C string. The
            // value 255, last in `up`, is first here, so it too is followed by others.
            down += char(256 - c);
        }
        names.push_back(up);
        names.push_back(down);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 24));
        const storm::SearchStart start = storm::HashSearchStart(name.c_str());
        EXPECT_EQ(start.index, HashName(name.c_str(), storm::HASH_TABLE_INDEX));
        EXPECT_EQ(start.nameA, HashName(name.c_str(), storm::HASH_NAME_A));
    }
}

// The first three keys are equal because only the part after the last slash or backslash counts.
// The fix key adds the offset and then XORs the size: 0x552CB6DE + 0x1000 = 0x552CC6DE, and XOR
// 0x2345 gives 0x552CE59B.
TEST(MpqCrypto, FileKeysWithAndWithoutFixKey) {
    EXPECT_EQ(storm::FileKey("file.txt", false, 0, 0), 0x552CB6DEu);
    EXPECT_EQ(storm::FileKey("some\\dir\\file.txt", false, 0, 0), 0x552CB6DEu);
    EXPECT_EQ(storm::FileKey("some/file.txt", false, 0, 0), 0x552CB6DEu);
    EXPECT_EQ(storm::FileKey("file.txt", true, 0x1000, 0x2345), 0x552CE59Bu);
}

TEST(MpqCrypto, EncryptionMatchesCheckValuesAndRoundTrips) {
    uint8_t ones[16];
    memset(ones, 0xFF, sizeof ones);
    storm::EncryptBytes(ones, sizeof ones, 0xC3AF3770);
    const uint8_t expected[16] = {0x33, 0x30, 0xC3, 0x79, 0x28, 0xD9, 0x32, 0x98,
                                  0xBC, 0x73, 0x6F, 0x9F, 0xB2, 0x88, 0x4E, 0xE9};
    EXPECT_EQ(memcmp(ones, expected, 16), 0);
    storm::DecryptBytes(ones, sizeof ones, 0xC3AF3770);
    for (uint8_t b : ones) EXPECT_EQ(b, 0xFF);

    uint8_t zeros[16] = {};
    storm::EncryptBytes(zeros, sizeof zeros, 0xEC83B3A3);
    const uint32_t words[4] = {0x3D48678B, 0xCA08D381, 0xF835B6B3, 0x6832E9A9};
    for (int i = 0; i < 4; ++i) {
        // Built from bytes, low byte first, so the check does not depend on the machine's byte
        // order. The top byte is cast before its shift because 0x80 or more shifted by 24 does not
        // fit a signed int.
        const uint32_t w = zeros[4 * i] | zeros[4 * i + 1] << 8 | zeros[4 * i + 2] << 16 |
                           uint32_t(zeros[4 * i + 3]) << 24;
        EXPECT_EQ(w, words[i]);
    }
}

// The cipher works on whole words of four bytes: of these seven, bytes 0 to 3 are encrypted and
// the last three stay plain.
TEST(MpqCrypto, TrailingBytesStayAsTheyAre) {
    uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    storm::EncryptBytes(data, sizeof data, 0x12345678);
    EXPECT_EQ(data[4], 5);
    EXPECT_EQ(data[5], 6);
    EXPECT_EQ(data[6], 7);
}

}  // namespace
