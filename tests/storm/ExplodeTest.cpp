// The DCL explode decoder: the format's published test stream, hand-made
// streams that reach each error path, and round trips through our implode.
#include "storm/Explode.h"

#include "tools/DclCodes.h"
#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using mpqwriter::kDistanceCodeRuns;
using mpqwriter::kLengthBase;
using mpqwriter::kLengthCodeLengths;
using mpqwriter::kLengthExtraBits;
using mpqwriter::kLiteralCodeLengths;
using storm::Explode;
using storm::ExplodeResult;

const std::vector<uint8_t> kKnownStream = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F};
const std::string kKnownText = "AIAIAIAIAIAIA";

// The format's distance code lengths, symbol by symbol.
std::vector<uint8_t> DistanceCodeLengths() {
    std::vector<uint8_t> lengths;
    for (const auto& run : kDistanceCodeRuns) lengths.insert(lengths.end(), run[0], uint8_t(run[1]));
    return lengths;
}

// The code of `symbol` as it is sent, most significant bit first: the
// canonical codes in order of (length, symbol), each inverted.
std::string SentCode(const uint8_t* lengths, unsigned count, unsigned symbol) {
    unsigned code = 0;
    for (unsigned length = 1; length <= 16; ++length, code <<= 1)
        for (unsigned s = 0; s < count; ++s) {
            if (lengths[s] != length) continue;
            if (s == symbol) {
                std::string sent;
                for (unsigned bit = length; bit-- > 0;) sent += (code >> bit) & 1 ? '0' : '1';
                return sent;
            }
            ++code;
        }
    return std::string();
}

// Writes a DCL bit stream: plain numbers least significant bit first,
// Huffman codes as the format writes them, most significant bit first.
class StreamWriter {
public:
    StreamWriter(uint8_t literalMode, uint8_t dictionaryBits)
        : bytes_{literalMode, dictionaryBits}, dictionaryBits_(dictionaryBits) {}
    StreamWriter& Plain(unsigned value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) Bit((value >> i) & 1);
        return *this;
    }
    StreamWriter& Code(const char* bits) {
        for (const char* b = bits; *b; ++b) Bit(*b == '1');
        return *this;
    }
    StreamWriter& Code(const std::string& bits) { return Code(bits.c_str()); }
    StreamWriter& Literal(uint8_t value) { return Plain(0, 1).Plain(value, 8); }
    StreamWriter& CodedLiteral(uint8_t value) { return Plain(0, 1).Code(SentCode(kLiteralCodeLengths, 256, value)); }
    // A copy of 2 to 518 bytes (519 is the end code), `distance` back.
    StreamWriter& Copy(unsigned length, unsigned distance) {
        unsigned symbol = 15;
        while (length < kLengthBase[symbol] || length >= kLengthBase[symbol] + (1u << kLengthExtraBits[symbol]))
            --symbol;
        Plain(1, 1).Code(SentCode(kLengthCodeLengths, 16, symbol));
        Plain(length - kLengthBase[symbol], kLengthExtraBits[symbol]);
        if (length == 519) return *this;
        const unsigned lowBits = length == 2 ? 2 : dictionaryBits_;
        const std::vector<uint8_t> distanceLengths = DistanceCodeLengths();
        Code(SentCode(distanceLengths.data(), 64, (distance - 1) >> lowBits));
        return Plain((distance - 1) & ((1u << lowBits) - 1), lowBits);
    }
    // The copy of length 264..518 plus 255 extra: 519, the end code.
    StreamWriter& End() { return Plain(1, 1).Code("0000000").Plain(255, 8); }
    std::vector<uint8_t> Bytes() const { return bytes_; }
    size_t BitCount() const { return bitCount_; }

private:
    void Bit(unsigned bit) {
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= uint8_t(1u << (bitCount_ % 8));
        ++bitCount_;
    }
    std::vector<uint8_t> bytes_;
    unsigned dictionaryBits_;
    unsigned bitCount_ = 0;
};

struct Decoded {
    ExplodeResult result;
    std::string text;
};

// What a caller's buffer holds before a decode: a pattern the decoder never
// makes at the same place by chance in these tests.
uint8_t Fill(size_t i) { return uint8_t(0xA5 ^ (i * 29)); }

// Decodes into a buffer filled with the pattern, with room for guard bytes
// behind `capacity`, and fails the test if any byte behind the count that
// Explode reports is not the caller's any more.
Decoded Decode(const std::vector<uint8_t>& stream, size_t capacity) {
    const size_t guard = 64;
    std::vector<uint8_t> out(capacity + guard);
    for (size_t i = 0; i < out.size(); ++i) out[i] = Fill(i);
    size_t produced = 12345;
    const ExplodeResult result = Explode(stream.data(), stream.size(), out.data(), capacity, &produced);
    EXPECT_LE(produced, capacity);
    produced = std::min(produced, capacity);
    for (size_t i = produced; i < out.size(); ++i)
        if (out[i] != Fill(i)) {
            ADD_FAILURE() << "written behind the count " << produced << " at " << i << " (capacity " << capacity << ")";
            break;
        }
    return Decoded{result, std::string(out.begin(), out.begin() + long(produced))};
}

TEST(Explode, KnownStream) {
    const Decoded d = Decode(kKnownStream, 64);
    EXPECT_EQ(d.result, ExplodeResult::Done);
    EXPECT_EQ(d.text, kKnownText);
}

// Coded literals of the three lengths that bound the literal codes' range
// and its middle, each as the format's canonical codes give it (codes in
// order of length and byte value, sent inverted, most significant bit
// first), alone and then all three in one stream.
struct CodedLiteral {
    const char* what;
    const char* code;
    uint8_t value;
};

TEST(Explode, CodedLiteralsOfFourSevenAndThirteenBits) {
    const CodedLiteral cases[] = {
        {"4 bits: the blank, the one shortest code", "1111", ' '},
        {"7 bits: line feed", "0100011", '\n'},
        {"13 bits: 0x1A", "0000001001001", 0x1A},
    };
    StreamWriter all(1, 4);
    std::string allText;
    for (const CodedLiteral& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(StreamWriter(1, 4).Plain(0, 1).Code(c.code).End().Bytes(), 64);
        EXPECT_EQ(d.result, ExplodeResult::Done);
        EXPECT_EQ(d.text, std::string(1, char(c.value)));
        all.Plain(0, 1).Code(c.code);
        allText += char(c.value);
    }
    const Decoded d = Decode(all.End().Bytes(), 64);
    EXPECT_EQ(d.result, ExplodeResult::Done);
    EXPECT_EQ(d.text, allText);
}

// A copy from four bytes back, which the decoder may move in words:
// "abcd", then a copy of 8 at distance 4, into outputs of every size
// around its end.
TEST(Explode, CopyFromAWordBackIntoEveryRoomAroundItsEnd) {
    const std::vector<uint8_t> stream = StreamWriter(0, 4)
                                            .Literal('a').Literal('b').Literal('c').Literal('d')
                                            .Plain(1, 1).Code("0011")    // length 8
                                            .Code("11").Plain(3, 4)      // distance (0 << 4) + 3 + 1
                                            .End().Bytes();
    for (size_t capacity = 11; capacity <= 16; ++capacity) {
        SCOPED_TRACE(capacity);
        const Decoded d = Decode(stream, capacity);
        EXPECT_EQ(d.result, capacity < 12 ? ExplodeResult::OutOfRoom : ExplodeResult::Done);
        if (capacity >= 12) {
            EXPECT_EQ(d.text, "abcdabcdabcd");
        }
    }
}

TEST(Explode, KnownStreamIntoExactlyItsSize) {
    const Decoded d = Decode(kKnownStream, kKnownText.size());
    EXPECT_EQ(d.result, ExplodeResult::Done);
    EXPECT_EQ(d.text, kKnownText);
}

TEST(Explode, BytesBehindTheEndCodeAreIgnored) {
    std::vector<uint8_t> stream = kKnownStream;
    stream.insert(stream.end(), {0xFF, 0x00, 0x12});
    const Decoded d = Decode(stream, 64);
    EXPECT_EQ(d.result, ExplodeResult::Done);
    EXPECT_EQ(d.text, kKnownText);
}

TEST(Explode, EveryCutOfTheTestStreamRunsOutOfInput) {
    for (size_t cut = 0; cut < kKnownStream.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> stream(kKnownStream.begin(), kKnownStream.begin() + cut);
        EXPECT_EQ(Decode(stream, 64).result, ExplodeResult::OutOfInput);
    }
}

TEST(Explode, CopyOfLengthTwoTakesTwoLowDistanceBits) {
    // 'A', 'B', then length 2 ("101"), distance code 0 ("11"), low bits 1:
    // distance 2. With six dictionary bits a decoder reading six low bits
    // here would come out wrong.
    const std::vector<uint8_t> stream =
        StreamWriter(0, 6).Literal('A').Literal('B').Plain(1, 1).Code("101").Code("11").Plain(1, 2).End().Bytes();
    const Decoded d = Decode(stream, 16);
    EXPECT_EQ(d.result, ExplodeResult::Done);
    EXPECT_EQ(d.text, "ABAB");
}

TEST(Explode, OverlappingCopyRepeatsItsOwnOutput) {
    // 'x', then length 4 ("100") at distance 1: five x's.
    const std::vector<uint8_t> stream =
        StreamWriter(0, 4).Literal('x').Plain(1, 1).Code("100").Code("11").Plain(0, 4).End().Bytes();
    const Decoded d = Decode(stream, 16);
    EXPECT_EQ(d.result, ExplodeResult::Done);
    EXPECT_EQ(d.text, "xxxxx");
}

// `count` literals a to z, again and again, plain or coded as the stream's
// header says.
StreamWriter Letters(StreamWriter w, size_t count) {
    const bool coded = w.Bytes()[0] == 1;
    for (size_t i = 0; i < count; ++i) coded ? w.CodedLiteral(uint8_t('a' + i % 26)) : w.Literal(uint8_t('a' + i % 26));
    return w;
}

// The stream so far and `count` bytes of ones and zeros behind it.
std::vector<uint8_t> Padded(const StreamWriter& w, size_t count) {
    std::vector<uint8_t> bytes = w.Bytes();
    for (size_t i = 0; i < count; ++i) bytes.push_back(uint8_t(i % 3 ? 0xFF : 0x00));
    return bytes;
}

struct BrokenStream {
    const char* what;
    std::vector<uint8_t> stream;
    size_t capacity;
    ExplodeResult expected;
};

std::vector<BrokenStream> BrokenStreams() {
    return {
        {"empty", {}, 64, ExplodeResult::OutOfInput},
        {"header only half there", {0x00}, 64, ExplodeResult::OutOfInput},
        {"header without a bit stream", {0x00, 0x04}, 64, ExplodeResult::OutOfInput},
        {"literal mode 2", {0x02, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, 64, ExplodeResult::Corrupt},
        {"dictionary bits 3", {0x00, 0x03, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, 64, ExplodeResult::Corrupt},
        {"dictionary bits 7", {0x00, 0x07, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, 64, ExplodeResult::Corrupt},
        {"literals but no end code", StreamWriter(0, 4).Literal('a').Literal('b').Bytes(), 64,
         ExplodeResult::OutOfInput},
        {"end code cut in its extra bits", StreamWriter(0, 4).Literal('a').Plain(1, 1).Code("0000000").Plain(15, 4).Bytes(),
         64, ExplodeResult::OutOfInput},
        {"copy from before the start",
         StreamWriter(0, 4).Plain(1, 1).Code("11").Code("11").Plain(0, 4).End().Bytes(), 64, ExplodeResult::Corrupt},
        {"copy reaching one byte too far back",
         StreamWriter(0, 4).Literal('a').Plain(1, 1).Code("11").Code("11").Plain(1, 4).End().Bytes(), 64,
         ExplodeResult::Corrupt},
        {"test stream into 12 bytes", kKnownStream, 12, ExplodeResult::OutOfRoom},
        {"test stream into 2 bytes", kKnownStream, 2, ExplodeResult::OutOfRoom},
        {"literal into no room", StreamWriter(0, 4).Literal('a').End().Bytes(), 0, ExplodeResult::OutOfRoom},
        {"coded literals cut mid-code", {0x01, 0x04, 0x00}, 64, ExplodeResult::OutOfInput},
        // The same faults with much input left behind them, where the
        // decoder checks less as it goes.
        {"copy from before the start, input behind it", Padded(Letters(StreamWriter(0, 4), 100).Copy(3, 101), 64),
         1000, ExplodeResult::Corrupt},
        {"copy one byte too far back, input behind it",
         Padded(Letters(StreamWriter(1, 6), 100).Copy(40, 60).Copy(518, 141), 64), 1000, ExplodeResult::Corrupt},
        {"literals into too little room, input behind them", Padded(Letters(StreamWriter(0, 5), 100).End(), 64), 50,
         ExplodeResult::OutOfRoom},
        {"copy into too little room, input behind it", Padded(Letters(StreamWriter(0, 5), 20).Copy(30, 20).End(), 64),
         49, ExplodeResult::OutOfRoom},
        {"raw literals that never reach the end code", Letters(StreamWriter(0, 6), 5000).Bytes(), 10000,
         ExplodeResult::OutOfInput},
        {"coded literals and copies that never reach the end code",
         Letters(StreamWriter(1, 4), 500).Copy(518, 500).Copy(2, 3).Copy(24, 1).Bytes(), 10000,
         ExplodeResult::OutOfInput},
    };
}

TEST(Explode, BrokenStreamsFailWithTheirOwnError) {
    for (const BrokenStream& c : BrokenStreams()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.stream, c.capacity).result, c.expected);
    }
}

// A hand-made stream written beside the bytes it stands for.
class MadeStream {
public:
    MadeStream(bool coded, unsigned dictionaryBits) : writer_(coded ? 1 : 0, uint8_t(dictionaryBits)), coded_(coded) {}
    MadeStream& Literal(uint8_t value) {
        coded_ ? writer_.CodedLiteral(value) : writer_.Literal(value);
        text_ += char(value);
        return *this;
    }
    MadeStream& Copy(unsigned length, unsigned distance) {
        writer_.Copy(length, distance);
        for (unsigned i = 0; i < length; ++i) text_ += text_[text_.size() - distance];
        return *this;
    }
    size_t Size() const { return text_.size(); }
    std::vector<uint8_t> Ended() const { return StreamWriter(writer_).End().Bytes(); }
    const std::string& Text() const { return text_; }

private:
    StreamWriter writer_;
    bool coded_;
    std::string text_;
};

struct GoodStream {
    std::string what;
    std::vector<uint8_t> stream;
    std::string text;
};

// Streams that reach every part of the decoder's tables: each code of the
// three sets, the codes on either side of where the item table ends and
// its subtables begin, the longest codes, every dictionary size with both
// literal modes, and the end code at every offset from a word boundary.
std::vector<GoodStream> GoodStreams() {
    std::vector<GoodStream> streams;
    auto add = [&](const std::string& what, const MadeStream& made) {
        streams.push_back(GoodStream{what, made.Ended(), made.Text()});
    };
    for (unsigned length = 4; length <= 13; ++length) {
        MadeStream made(true, 4 + length % 3);
        for (unsigned value = 0; value < 256; ++value)
            if (kLiteralCodeLengths[value] == length) made.Literal(uint8_t(value));
        add("every coded literal of " + std::to_string(length) + " bits", made);
    }
    const unsigned distances[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 31, 64, 100, 255, 256};
    for (unsigned dictionaryBits = 4; dictionaryBits <= 6; ++dictionaryBits)
        for (bool coded : {false, true}) {
            const std::string mode = std::string(coded ? "coded" : "raw") + " literals, dictionary bits " +
                                     std::to_string(dictionaryBits);
            // Three new literals before each copy, so that near copies
            // repeat bytes that differ.
            MadeStream lengths(coded, dictionaryBits);
            for (unsigned i = 0; i < 600; ++i) lengths.Literal(uint8_t(i * 37 % 251));
            for (unsigned length = 2; length <= 518; ++length) {
                for (unsigned i = 0; i < 3; ++i) lengths.Literal(uint8_t(length * 3 + i));
                lengths.Copy(length, distances[length % 16]);
            }
            add("copies of every length, " + mode, lengths);

            MadeStream far(coded, dictionaryBits);
            const unsigned farthest = 64u << dictionaryBits;
            for (unsigned i = 0; i < farthest; ++i) far.Literal(uint8_t(i * 101 % 253 + 1));
            const unsigned lowest = (1u << dictionaryBits) - 1;
            for (unsigned high = 0; high < 64; ++high)
                for (unsigned low : {0u, 1u, lowest}) far.Copy(3 + high % 5, (high << dictionaryBits) + low + 1);
            for (unsigned high = 0; high < 64; ++high)
                for (unsigned low = 0; low < 4; ++low) far.Copy(2, (high << 2) + low + 1);
            add("every distance code and its low bits, the copies of 2 with two, " + mode, far);
        }
    for (unsigned before = 0; before < 64; ++before) {
        // Raw literals take nine bits, so the end code starts at every bit
        // offset of a 64-bit word.
        MadeStream made(false, 4);
        for (unsigned i = 0; i < before; ++i) made.Literal(uint8_t('A' + i % 26));
        add("the end code behind " + std::to_string(before) + " raw literals", made);
    }
    return streams;
}

TEST(Explode, HandMadeStreamsOfEveryCode) {
    for (const GoodStream& c : GoodStreams()) {
        SCOPED_TRACE(c.what);
        // Into exactly its room and into more, alone and with input behind
        // the end code, where the decoder checks less as it goes.
        for (size_t padding : {0, 64}) {
            std::vector<uint8_t> stream = c.stream;
            for (size_t i = 0; i < padding; ++i) stream.push_back(uint8_t(i % 3 ? 0xFF : 0x00));
            for (size_t more : {0, 9}) {
                const Decoded d = Decode(stream, c.text.size() + more);
                EXPECT_EQ(d.result, ExplodeResult::Done) << "padding " << padding << ", room for " << more << " more";
                EXPECT_TRUE(d.text == c.text) << "padding " << padding << ", room for " << more << " more";
            }
        }
    }
}

struct RoundTrip {
    bool codedLiterals;
    unsigned dictionaryBits;
    bool compressible;
    size_t size;
};

TEST(Explode, RoundTripsThroughOurImplode) {
    const RoundTrip cases[] = {
        {false, 4, true, 4096}, {false, 5, true, 4096}, {false, 6, true, 4096}, {true, 4, true, 4096},
        {true, 5, true, 4096},  {true, 6, true, 65536}, {true, 6, false, 4096}, {false, 6, false, 3000},
        {true, 6, true, 1},     {false, 4, true, 0},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(testing::Message() << "coded " << c.codedLiterals << " dict " << c.dictionaryBits << " size "
                                        << c.size << " compressible " << c.compressible);
        const std::vector<uint8_t> data = mpqwriter::TestBytes(c.size, unsigned(c.size) + c.dictionaryBits, c.compressible);
        const std::vector<uint8_t> stream = mpqwriter::Implode(data.data(), data.size(), c.codedLiterals, c.dictionaryBits);
        std::vector<uint8_t> out(c.size + 1, 0xCC);
        size_t produced = 0;
        EXPECT_EQ(Explode(stream.data(), stream.size(), out.data(), c.size, &produced), ExplodeResult::Done);
        ASSERT_EQ(produced, c.size);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
        EXPECT_EQ(out[c.size], 0xCC);
    }
}

// Every way a decode stops, at many sizes: what Explode reports is the
// stream's first bytes, and behind the count the caller's buffer is as it
// was (Decode looks at all of it). Copies of every length end at every
// offset from a word boundary, so a copy that moves more than it should
// leaves bytes behind whatever ends the stream.
TEST(Explode, NothingIsWrittenBehindTheCount) {
    std::vector<size_t> sizes;
    for (size_t size = 1; size <= 40; ++size) sizes.push_back(size);
    for (size_t size : {63, 64, 65, 255, 256, 257, 1000, 4095, 4096, 4097, 9001}) sizes.push_back(size);
    for (size_t size : sizes)
        for (bool coded : {false, true})
            for (unsigned dictionaryBits : {4u, 6u}) {
                SCOPED_TRACE(testing::Message() << "size " << size << " coded " << coded << " dict " << dictionaryBits);
                const std::vector<uint8_t> data = mpqwriter::TestBytes(size, unsigned(size) + dictionaryBits, size % 5 != 0);
                const std::string text(data.begin(), data.end());
                const std::vector<uint8_t> stream = mpqwriter::Implode(data.data(), data.size(), coded, dictionaryBits);
                for (size_t more : {0, 1, 2, 3, 5, 8, 100}) {
                    const Decoded d = Decode(stream, size + more);
                    EXPECT_EQ(d.result, ExplodeResult::Done);
                    EXPECT_TRUE(d.text == text) << "room for " << more << " more";
                }
                const size_t step = std::max<size_t>(1, size / 50);
                for (size_t capacity = 0; capacity < size; capacity += step) {
                    const Decoded d = Decode(stream, capacity);
                    EXPECT_EQ(d.result, ExplodeResult::OutOfRoom) << "capacity " << capacity;
                    EXPECT_EQ(d.text, text.substr(0, d.text.size())) << "capacity " << capacity;
                }
                const size_t cutStep = std::max<size_t>(1, stream.size() / 60);
                for (size_t cut = 0; cut < stream.size(); cut += cutStep) {
                    const std::vector<uint8_t> shorter(stream.begin(), stream.begin() + long(cut));
                    const Decoded d = Decode(shorter, size + 8);
                    EXPECT_EQ(d.result, ExplodeResult::OutOfInput) << "cut to " << cut;
                    EXPECT_EQ(d.text, text.substr(0, d.text.size())) << "cut to " << cut;
                }
            }
}

// A copy, then one from before the start: Corrupt, with the bytes before it
// reported and nothing behind them, for copies of each length and distance
// class ending at each offset from a word boundary.
TEST(Explode, ACorruptCopyLeavesNothingBehindTheCount) {
    for (bool coded : {false, true})
        for (size_t literals : {1, 4, 5, 8, 9, 16, 17, 33})
            for (unsigned length = 2; length <= 40; ++length)
                for (unsigned distance : {1u, 2u, 3u, 4u, 7u, 8u, 9u, 16u, 33u}) {
                    if (distance > literals) continue;
                    SCOPED_TRACE(testing::Message() << "coded " << coded << ", " << literals << " literals, copy of "
                                                    << length << " from " << distance);
                    StreamWriter w(coded ? 1 : 0, 5);
                    std::string text;
                    for (size_t i = 0; i < literals; ++i) {
                        const uint8_t value = uint8_t('a' + i % 26);
                        coded ? w.CodedLiteral(value) : w.Literal(value);
                        text += char(value);
                    }
                    for (unsigned i = 0; i < length; ++i) text += text[text.size() - distance];
                    w.Copy(length, distance).Copy(3, unsigned(text.size()) + 1).End();
                    const Decoded d = Decode(w.Bytes(), text.size() + 40);
                    EXPECT_EQ(d.result, ExplodeResult::Corrupt);
                    EXPECT_EQ(d.text, text);
                }
}

TEST(Explode, EveryByteValueSurvivesCodedLiterals) {
    // Reaches every entry of the literal code table, the 13-bit codes too.
    std::vector<uint8_t> data;
    for (unsigned round = 0; round < 3; ++round)
        for (unsigned v = 0; v < 256; ++v) data.push_back(uint8_t(v * 37 + round));
    const std::vector<uint8_t> stream = mpqwriter::Implode(data.data(), data.size(), true, 5);
    std::vector<uint8_t> out(data.size());
    size_t produced = 0;
    ASSERT_EQ(Explode(stream.data(), stream.size(), out.data(), out.size(), &produced), ExplodeResult::Done);
    EXPECT_EQ(produced, data.size());
    EXPECT_EQ(out, data);
}

// Everything an Exploder gives, piece by piece, and its last result; its
// input is given `inputPiece` bytes at a time (all at once when 0).
Decoded DecodeInPieces(const std::vector<uint8_t>& stream, size_t* pieces, size_t inputPiece = 0) {
    storm::Exploder exploder;
    size_t given = inputPiece == 0 || stream.size() < inputPiece ? stream.size() : std::max<size_t>(inputPiece, 2);
    // Each piece is copied apart, and overwritten once the next is asked
    // for, as a reader's fetch buffer is.
    std::vector<uint8_t> piece(stream.begin(), stream.begin() + long(given));
    Decoded d{exploder.Start(piece.data(), piece.size(), given == stream.size()), std::string()};
    *pieces = 0;
    while (d.result == ExplodeResult::Done || d.result == ExplodeResult::OutOfInput) {
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        d.result = exploder.Next(&bytes, &count);
        d.text.append(reinterpret_cast<const char*>(bytes), count);
        if (d.result == ExplodeResult::OutOfInput && given < stream.size()) {
            const size_t next = std::min(inputPiece, stream.size() - given);
            std::fill(piece.begin(), piece.end(), 0xEE);
            piece.assign(stream.begin() + long(given), stream.begin() + long(given + next));
            given += next;
            exploder.More(piece.data(), piece.size(), given == stream.size());
            continue;
        }
        if (d.result != ExplodeResult::Done || count == 0) break;
        ++*pieces;
    }
    return d;
}

TEST(Exploder, GivesInPiecesWhatExplodeGivesWhole) {
    // Long streams slide the window many times; copies reach back 4 KiB
    // across the slides, and the noise gives long runs of literals.
    const RoundTrip cases[] = {
        {true, 6, true, 3 << 20}, {false, 4, true, 200000}, {true, 6, false, 100000}, {true, 5, true, 1},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " dict " << c.dictionaryBits);
        const std::vector<uint8_t> data = mpqwriter::TestBytes(c.size, 11, c.compressible);
        const std::vector<uint8_t> stream = mpqwriter::Implode(data.data(), data.size(), c.codedLiterals, c.dictionaryBits);
        size_t pieces = 0;
        const Decoded d = DecodeInPieces(stream, &pieces);
        EXPECT_EQ(d.result, ExplodeResult::Done);
        EXPECT_TRUE(d.text == std::string(data.begin(), data.end()));
        if (c.size > 100000) {
            EXPECT_GT(pieces, c.size / (32 * 1024));
        }
    }
}

TEST(Exploder, TakesItsInputInPiecesOfAnySize) {
    const std::vector<uint8_t> data = mpqwriter::TestBytes(300000, 12, true);
    const std::string text(data.begin(), data.end());
    for (bool coded : {false, true}) {
        const std::vector<uint8_t> stream = mpqwriter::Implode(data.data(), data.size(), coded, 6);
        for (size_t inputPiece : {size_t(1), size_t(3), size_t(7), size_t(8), size_t(9), size_t(1000), size_t(65536)}) {
            SCOPED_TRACE(testing::Message() << "coded " << coded << ", input pieces of " << inputPiece);
            size_t pieces = 0;
            const Decoded d = DecodeInPieces(stream, &pieces, inputPiece);
            EXPECT_EQ(d.result, ExplodeResult::Done);
            EXPECT_TRUE(d.text == text);
        }
        // Cut short, in pieces: the stream runs out of input once the last is given.
        size_t pieces = 0;
        const std::vector<uint8_t> cut(stream.begin(), stream.end() - 3);
        EXPECT_EQ(DecodeInPieces(cut, &pieces, 1000).result, ExplodeResult::OutOfInput);
        EXPECT_EQ(DecodeInPieces(cut, &pieces, 7).result, ExplodeResult::OutOfInput);
    }
}

TEST(Exploder, HandMadeStreamsOfEveryCode) {
    for (const GoodStream& c : GoodStreams()) {
        for (size_t inputPiece : {size_t(0), size_t(1), size_t(5), size_t(9), size_t(1000)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", input pieces of " << inputPiece);
            size_t pieces = 0;
            const Decoded d = DecodeInPieces(c.stream, &pieces, inputPiece);
            EXPECT_EQ(d.result, ExplodeResult::Done);
            EXPECT_TRUE(d.text == c.text);
        }
    }
}

TEST(Exploder, BrokenStreamsFailAsExplodeFails) {
    // Its window has room for them all, so none runs out of room.
    for (const BrokenStream& c : BrokenStreams()) {
        if (c.expected == ExplodeResult::OutOfRoom) continue;
        SCOPED_TRACE(c.what);
        size_t pieces = 0;
        EXPECT_EQ(DecodeInPieces(c.stream, &pieces).result, c.expected);
    }
    size_t pieces = 0;
    const Decoded whole = DecodeInPieces(kKnownStream, &pieces);
    EXPECT_EQ(whole.result, ExplodeResult::Done);
    EXPECT_EQ(whole.text, kKnownText);
}

}  // namespace
