// A PKWARE DCL implode compressor for test archives: greedy matching over
// hash chains, raw or Huffman-coded literals, 1, 2 or 4 KiB dictionaries.
// Its streams follow the decoder rules of our format sheet exactly, so the
// reader's decoder can be tested against independent output.
#include "tools/MpqWriter.h"

#include "tools/BitWriter.h"
#include "tools/DclCodes.h"

#include <algorithm>
#include <cstring>

namespace mpqwriter {
namespace {

// Turns a byte buffer into one implode stream: two header bytes, then literals and copies as bits,
// then an end code. The prefix codes are built on first use from the code lengths in DclCodes.h.
// Imploder walks the input front to back, trying a long copy, then a two-byte one, then a literal.
// Positions enter the match tables only after they are encoded, so a search sees strictly earlier
// data. The bits are appended straight to the result, so the header must already be in it.
constexpr unsigned kMinDictionaryBits = 4;
constexpr unsigned kMaxDictionaryBits = 6;
// Symbol 15 with its 8 extra bits reaches 264 + 255 = 519, so 518 is the last length left for a
// copy.
constexpr size_t kMaxCopyLength = 518;  // 519 is the end code
constexpr size_t kMaxShortCopyDistance = 256;  // length-2 copies carry 2 low distance bits
constexpr unsigned kChainLimit = 48;
constexpr unsigned kHashBits = 15;

// Distance codes give the high 6 bits of (distance - 1).
struct DistanceCodeLengths {
    uint8_t lengths[64];
    DistanceCodeLengths() {
        unsigned symbol = 0;
        // The runs add up to 1 + 2 + 4 + 15 + 26 + 16 = 64 symbols, which fills the array exactly.
        for (const auto& run : kDistanceCodeRuns)
            for (unsigned i = 0; i < run[0]; ++i) lengths[symbol++] = uint8_t(run[1]);
    }
};

// A prefix code ready for the LSB-first bit writer: the sent code is the
// inverse of the canonical one, most significant bit first, so each code
// is stored here inverted and bit-reversed.
struct PrefixCode {
    uint16_t bits[256];
    uint8_t length[256];

    PrefixCode(const uint8_t* lengths, unsigned count) {
        unsigned order[256];
        for (unsigned i = 0; i < count; ++i) order[i] = i;
        // Canonical codes are given out by length, then by symbol, so equal lengths must keep
        // their order.
        std::stable_sort(order, order + count,
                         [&](unsigned a, unsigned b) { return lengths[a] < lengths[b]; });
        uint32_t code = 0;
        unsigned codeLength = lengths[order[0]];
        for (unsigned i = 0; i < count; ++i) {
            const unsigned symbol = order[i];
            code <<= lengths[symbol] - codeLength;
            codeLength = lengths[symbol];
            // In the length code, symbol 2 comes third with the canonical code 011; inverted that
            // is 100, stored reversed as 001 so that the 1 goes out first.
            const uint32_t sent = ~code & ((1u << codeLength) - 1);
            uint32_t reversed = 0;
            for (unsigned bit = 0; bit < codeLength; ++bit)
                if (sent & (1u << (codeLength - 1 - bit))) reversed |= 1u << bit;
            bits[symbol] = uint16_t(reversed);
            length[symbol] = uint8_t(codeLength);
            ++code;
        }
    }
};

const PrefixCode& LengthCode() {
    static const PrefixCode code(kLengthCodeLengths, 16);
    return code;
}
const PrefixCode& DistanceCode() {
    static const DistanceCodeLengths lengths;
    static const PrefixCode code(lengths.lengths, 64);
    return code;
}
const PrefixCode& LiteralCode() {
    static const PrefixCode code(kLiteralCodeLengths, 256);
    return code;
}

void PutCode(BitWriter& bits, const PrefixCode& code, unsigned symbol) {
    bits.Put(code.bits[symbol], code.length[symbol]);
}

// Symbols 0 and 1 are lengths 3 and 2; from symbol 2 the bases ascend.
unsigned LengthSymbol(size_t length) {
    // The bases of symbols 0 and 1 are out of order, and the search below would give length 3 the
    // symbol of length 2. From 4 up it works: 11 stops at symbol 8, base 10, leaving 1 for the
    // extra bit.
    if (length == 2) return 1;
    if (length == 3) return 0;
    unsigned symbol = 15;
    while (length < kLengthBase[symbol]) --symbol;
    return symbol;
}

class Imploder {
public:
    Imploder(const uint8_t* data, size_t size, bool codedLiterals, unsigned dictionaryBits, std::vector<uint8_t>& out)
        : data_(data), size_(size), coded_(codedLiterals), dictionaryBits_(dictionaryBits),
          window_(size_t(64) << dictionaryBits), bits_(out),
          head3_(size_t(1) << kHashBits, -1), previous_(window_, -1), head2_(65536, -1) {}

    void Run() {
        size_t pos = 0;
        while (pos < size_) {
            size_t length = 0, distance = 0;
            FindLongMatch(pos, length, distance);
            if (length == 0) FindShortMatch(pos, length, distance);
            if (length == 0) {
                PutLiteral(data_[pos]);
                length = 1;
            } else {
                PutCopy(length, distance);
            }
            // Bytes inside a copy are entered too, so later matches can start in the middle of it.
            for (size_t i = 0; i < length; ++i) Insert(pos + i);
            pos += length;
        }
        PutEnd();
        bits_.Flush();
    }

private:
    // Needs three bytes from pos on. Different triples can share a hash, so FindLongMatch still
    // compares the bytes.
    uint32_t Hash3(size_t pos) const {
        const uint32_t key = uint32_t(data_[pos]) << 16 | uint32_t(data_[pos + 1]) << 8 | data_[pos + 2];
        return (key * 2654435761u) >> (32 - kHashBits);
    }
    uint32_t Key2(size_t pos) const { return uint32_t(data_[pos]) << 8 | data_[pos + 1]; }

    void Insert(size_t pos) {
        if (size_ - pos >= 3) {
            const uint32_t h = Hash3(pos);
            // The old head becomes this position's link, so chains run from newest to oldest. The
            // slot overwritten belonged to the position one window back, which no later search can
            // reach.
            previous_[pos % window_] = head3_[h];
            head3_[h] = int64_t(pos);
        }
        if (size_ - pos >= 2) head2_[Key2(pos)] = int64_t(pos);
    }

    // from + n may run past pos, as a copy can overlap its own output: of five equal bytes, the
    // first is a literal and the other four are a copy at distance 1.
    size_t MatchLength(size_t from, size_t pos, size_t limit) const {
        size_t n = 0;
        while (n < limit && data_[from + n] == data_[pos + n]) ++n;
        return n;
    }

    // The longest copy of 3 or more, the nearest among equals.
    void FindLongMatch(size_t pos, size_t& bestLength, size_t& bestDistance) const {
        if (size_ - pos < 3) return;
        const size_t limit = std::min(kMaxCopyLength, size_ - pos);
        int64_t candidate = head3_[Hash3(pos)];
        for (unsigned chain = 0; candidate >= 0 && chain < kChainLimit; ++chain) {
            const size_t from = size_t(candidate);
            // Links lead further back, so nothing later in the chain is in reach either. A
            // distance of exactly window_ still works, because pos takes over that slot only after
            // the search.
            if (pos - from > window_) break;
            const size_t length = MatchLength(from, pos, limit);
            if (length >= 3 && length > bestLength) {
                bestLength = length;
                bestDistance = pos - from;
                if (length == limit) break;
            }
            const int64_t next = previous_[from % window_];
            if (next >= candidate) break;
            candidate = next;
        }
    }

    // A copy of 2, taken only when it is cheaper than two literals.
    void FindShortMatch(size_t pos, size_t& length, size_t& distance) const {
        if (size_ - pos < 2) return;
        const int64_t candidate = head2_[Key2(pos)];
        if (candidate < 0 || pos - size_t(candidate) > kMaxShortCopyDistance) return;
        const size_t d = pos - size_t(candidate);
        // Flag, length code, distance code and 2 low bits. With coded literals two spaces cost 5 +
        // 5 = 10 bits: a copy at distance 1 costs 1 + 3 + 2 + 2 = 8 and is taken, one at distance
        // 5 costs 10 and is not.
        const unsigned copyBits = 1 + LengthCode().length[LengthSymbol(2)] + DistanceCode().length[(d - 1) >> 2] + 2;
        if (copyBits >= LiteralBits(data_[pos]) + LiteralBits(data_[pos + 1])) return;
        length = 2;
        distance = d;
    }

    unsigned LiteralBits(uint8_t byte) const { return 1 + (coded_ ? LiteralCode().length[byte] : 8); }

    void PutLiteral(uint8_t byte) {
        bits_.Put(0, 1);
        if (coded_)
            PutCode(bits_, LiteralCode(), byte);
        else
            bits_.Put(byte, 8);
    }

    void PutLength(size_t length) {
        const unsigned symbol = LengthSymbol(length);
        bits_.Put(1, 1);
        PutCode(bits_, LengthCode(), symbol);
        bits_.Put(uint32_t(length - kLengthBase[symbol]), kLengthExtraBits[symbol]);
    }

    void PutCopy(size_t length, size_t distance) {
        PutLength(length);
        // With 6 dictionary bits, distance 100 makes d 99, sent as symbol 1 and low bits 35; for a
        // length of 2 it is symbol 24 and low bits 3.
        const unsigned lowBits = length == 2 ? 2 : dictionaryBits_;
        const uint32_t d = uint32_t(distance - 1);
        PutCode(bits_, DistanceCode(), d >> lowBits);
        bits_.Put(d & ((1u << lowBits) - 1), lowBits);
    }

    void PutEnd() { PutLength(kMaxCopyLength + 1); }

    const uint8_t* data_;
    size_t size_;
    bool coded_;
    unsigned dictionaryBits_;
    size_t window_;
    BitWriter bits_;
    std::vector<int64_t> head3_;
    std::vector<int64_t> previous_;  // hash chains, a ring over the window
    std::vector<int64_t> head2_;     // the latest place of each byte pair
};

}  // namespace

// Gives an empty vector when dictionaryBits is outside 4 to 6. Empty input still makes a stream of
// 4 bytes: the header and the 16 bits of the end code.
std::vector<uint8_t> Implode(const uint8_t* data, size_t size, bool codedLiterals, unsigned dictionaryBits) {
    std::vector<uint8_t> out;
    if (dictionaryBits < kMinDictionaryBits || dictionaryBits > kMaxDictionaryBits) return out;
    out.reserve(size / 2 + 16);
    out.push_back(codedLiterals ? 1 : 0);
    out.push_back(uint8_t(dictionaryBits));
    Imploder(data, size, codedLiterals, dictionaryBits, out).Run();
    return out;
}

}  // namespace mpqwriter
