// The implode compressor against streams worked out by hand from the
// format sheet's code tables: literal modes, dictionary sizes, copy lengths
// and distances, and the end code.
#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Packs a string of '0'/'1' (spaces ignored) into bytes, first bit into the
// least significant bit of the first byte.
std::vector<uint8_t> PackBits(const std::string& bits) {
    std::vector<uint8_t> out;
    unsigned n = 0;
    for (char c : bits) {
        if (c == ' ') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= uint8_t(1u << (n % 8));
        ++n;
    }
    return out;
}

// A raw literal item: the 0 flag, then the byte least significant bit first.
std::string RawLiteral(uint8_t byte) {
    std::string s = "0";
    for (unsigned i = 0; i < 8; ++i) s += (byte >> i) & 1 ? '1' : '0';
    return s + " ";
}
std::string RawLiterals(const std::string& text) {
    std::string s;
    for (char c : text) s += RawLiteral(uint8_t(c));
    return s;
}

// The copy flag, the code of length 264..519, and 255 extra bits.
const char* const kEnd = "1 0000000 11111111";

std::vector<uint8_t> Stream(uint8_t literalMode, uint8_t dictionaryBits, const std::string& bits) {
    std::vector<uint8_t> out = {literalMode, dictionaryBits};
    const std::vector<uint8_t> packed = PackBits(bits);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::vector<uint8_t> ImplodeText(const std::string& text, bool coded, unsigned dictionaryBits) {
    return mpqwriter::Implode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), coded, dictionaryBits);
}

TEST(Implode, SheetTestStreamFromGreedyMatching) {
    const std::vector<uint8_t> expected = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F};
    EXPECT_EQ(ImplodeText("AIAIAIAIAIAIA", false, 4), expected);
}

struct StreamCase {
    const char* what;
    std::string input;
    bool coded;
    unsigned dictionaryBits;
    std::string bits;  // after the two header bytes
};

TEST(Implode, HandWorkedStreams) {
    const StreamCase cases[] = {
        {"empty input is the end code alone", "", false, 6, kEnd},
        // ' ' is the only literal of length 4, the shortest: code 1111.
        {"coded literal", " ", true, 4, std::string("0 1111 ") + kEnd},
        // Length 2: code 101, distance - 1 = 1 as code 11 and 2 low bits.
        {"copy of two", "ABAB", false, 6, RawLiterals("AB") + "1 101 11 10 " + kEnd},
        // Length 3: code 11; distance 1 with as many zero low bits as the dictionary has.
        {"overlapping copy, 4 low bits", "AAAA", false, 4, RawLiteral('A') + "1 11 11 0000 " + kEnd},
        {"overlapping copy, 5 low bits", "AAAA", false, 5, RawLiteral('A') + "1 11 11 00000 " + kEnd},
        {"overlapping copy, 6 low bits", "AAAA", false, 6, RawLiteral('A') + "1 11 11 000000 " + kEnd},
        // Distance 17 with 4 low bits: high 1 (code 1011), low 0.
        {"second distance code", "ABCdefghijklmnopqABC", false, 4,
         RawLiterals("ABCdefghijklmnopq") + "1 11 1011 0000 " + kEnd},
        // 518 is the longest copy (264 + 254); 519 would end the stream.
        {"longest copy", std::string(520, 'A'), false, 6,
         RawLiteral('A') + "1 0000000 01111111 11 000000 " + RawLiteral('A') + kEnd},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImplodeText(c.input, c.coded, c.dictionaryBits), Stream(c.coded ? 1 : 0, uint8_t(c.dictionaryBits), c.bits));
    }
}

TEST(Implode, RefusesDictionarySizesTheFormatLacks) {
    for (unsigned bits : {0u, 3u, 7u, 8u}) EXPECT_TRUE(ImplodeText("AIAIAIAI", false, bits).empty()) << bits;
}

TEST(Implode, ShrinksTextWithEveryDictionaryAndLiteralMode) {
    const std::vector<uint8_t> text = mpqwriter::TestBytes(64 * 1024, 7, true);
    for (unsigned bits : {4u, 5u, 6u}) {
        for (bool coded : {false, true}) {
            const std::vector<uint8_t> packed = mpqwriter::Implode(text.data(), text.size(), coded, bits);
            ASSERT_GE(packed.size(), 2u);
            EXPECT_EQ(packed[0], coded ? 1 : 0);
            EXPECT_EQ(packed[1], bits);
            EXPECT_LT(packed.size(), text.size() / 2) << "bits " << bits << " coded " << coded;
        }
    }
    // A bigger dictionary finds at least as much.
    const auto size = [&](unsigned bits) { return mpqwriter::Implode(text.data(), text.size(), false, bits).size(); };
    EXPECT_LE(size(6), size(4));
}

}  // namespace
