// DCL explode: the decoder of PKWARE's implode streams.
//
// A stream is two header bytes and a bit stream. Byte 0 is the literal
// mode: 0 sends literals as plain 8-bit values, 1 as Huffman codes. Byte 1
// is the dictionary size as a count of low distance bits, 4, 5 or 6. The
// bits are taken from each byte least significant first; plain numbers
// come least significant bit first, Huffman codes most significant bit
// first. Every item starts with one bit: 0 a literal, 1 a copy, which is a
// length code and its extra bits, then a distance code (the distance's high
// six bits) and its low bits: two for a copy of length 2, else the
// dictionary's count. The copy length 519 is the end code.
//
// The three code sets are fixed by the format and complete, so every index
// of their lookup tables, built once, leads to a code. The bit buffer is the
// machine's word, topped up a word at a time: on a 32-bit build a 64-bit
// buffer would cost a pair of registers in every step. Since a code comes
// most significant bit first, each table is indexed by the bit-reversed code.
#include "storm/Explode.h"

#include <algorithm>
#include <cstring>

namespace storm {
namespace {

const unsigned LITERAL_BITS = 13;
const unsigned LENGTH_BITS = 7;
const unsigned DISTANCE_BITS = 8;
const unsigned END_LENGTH = 519;

constexpr uint8_t LENGTH_CODE_LENGTHS[16] = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
const uint16_t LENGTH_BASE[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
const uint8_t LENGTH_EXTRA_BITS[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

constexpr uint8_t DISTANCE_CODE_LENGTHS[64] = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

constexpr uint8_t LITERAL_CODE_LENGTHS[256] = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    13, 12, 12, 12, 12, 12, 4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,  7,  6,  7,  7,
    7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11, 12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,
    6,  6,  7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,  12, 5,  6,  6,  6,  5,  6,  6,
    6,  5,  11, 7,  5,  6,  5,  5,  6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 13, 13, 13, 12, 13, 13, 13, 12,
    13, 13, 13, 13, 12, 13, 13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
};

// A table entry: the code's length in bits in the high byte, the symbol in
// the low byte.
constexpr uint16_t Entry(unsigned length, unsigned symbol) {
    return uint16_t(length << 8 | symbol);
}
unsigned EntryLength(uint16_t entry) {
    return entry >> 8;
}
unsigned EntrySymbol(uint16_t entry) {
    return entry & 0xFF;
}

constexpr unsigned Reverse(unsigned code, unsigned bits) {
    unsigned out = 0;
    for (unsigned i = 0; i < bits; ++i)
        out |= ((code >> i) & 1u) << (bits - 1 - i);
    return out;
}

// Canonical codes in (length, symbol) order, each sent inverted.
constexpr void BuildTable(const uint8_t* lengths, unsigned symbols, unsigned tableBits, uint16_t* table) {
    unsigned code = 0;
    for (unsigned length = 1; length <= tableBits; ++length) {
        for (unsigned symbol = 0; symbol < symbols; ++symbol) {
            if (lengths[symbol] != length)
                continue;
            const unsigned sent = ~code & ((1u << length) - 1);
            const unsigned index = Reverse(sent, length);
            for (unsigned fill = index; fill < (1u << tableBits); fill += 1u << length)
                table[fill] = Entry(length, symbol);
            ++code;
        }
        code <<= 1;
    }
}

struct Tables {
    uint16_t literal[1u << LITERAL_BITS] = {};
    uint16_t length[1u << LENGTH_BITS] = {};
    uint16_t distance[1u << DISTANCE_BITS] = {};
    constexpr Tables() {
        BuildTable(LITERAL_CODE_LENGTHS, 256, LITERAL_BITS, literal);
        BuildTable(LENGTH_CODE_LENGTHS, 16, LENGTH_BITS, length);
        BuildTable(DISTANCE_CODE_LENGTHS, 64, DISTANCE_BITS, distance);
    }
};

// Made by the compiler, so a read never waits on a first-use check (and
// the C++ runtime makes no lock for one inside the DLL).
constexpr Tables TABLES;

typedef size_t BitWord;
const unsigned WORD_BITS = 8 * sizeof(BitWord);
// What a refill leaves at least, while input lasts: one literal item (1 +
// 13 bits), or the first part of a copy (1 + 7 + 8), or its second (8 + 6).
const unsigned REFILLED_BITS = WORD_BITS - 8;
static_assert(REFILLED_BITS >= 1 + LITERAL_BITS && REFILLED_BITS >= 1 + LENGTH_BITS + 8 &&
                  REFILLED_BITS >= DISTANCE_BITS + 6,
              "one refill covers each part of an item");

// The whole decoder state: input, output and the bit buffer.
struct State {
    const uint8_t* in;
    size_t inLeft;
    uint8_t* out;
    size_t outPos;
    size_t capacity;
    BitWord bits;  // the next bitCount bits are valid from bit 0 up
    unsigned bitCount;
    size_t pauseRoom;     // stop before a symbol when less room is left (0: never)
    size_t inputReserve;  // stop before a symbol when less input is left (0: never)
};

// Tops the bit buffer up to at least REFILLED_BITS while input lasts. The
// fast path loads a whole word; bits above bitCount are then already the
// following bytes' bits, so OR-ing them in again later changes nothing.
inline void Refill(State& s) {
    if (s.inLeft >= sizeof(BitWord)) {
        BitWord word = 0;
        for (unsigned i = 0; i < sizeof(BitWord); ++i)
            word |= BitWord(s.in[i]) << (8 * i);
        s.bits |= word << s.bitCount;
        const unsigned take = (WORD_BITS - 1 - s.bitCount) >> 3;
        s.in += take;
        s.inLeft -= take;
        s.bitCount += 8 * take;
        return;
    }
    while (s.bitCount <= WORD_BITS - 8 && s.inLeft != 0) {
        s.bits |= BitWord(*s.in) << s.bitCount;
        ++s.in;
        --s.inLeft;
        s.bitCount += 8;
    }
}

inline bool TakeBits(State& s, unsigned count, unsigned* value) {
    if (s.bitCount < count)
        return false;
    *value = unsigned(s.bits & ((BitWord(1) << count) - 1));
    s.bits >>= count;
    s.bitCount -= count;
    return true;
}

// One symbol through a table; false when the buffer is short of its code.
// Bits above bitCount are zero or the stream's next bits, so the lookup is
// sound and only the length check decides.
inline bool TakeCode(State& s, const uint16_t* table, unsigned tableBits, unsigned* symbol) {
    const uint16_t entry = table[s.bits & ((BitWord(1) << tableBits) - 1)];
    const unsigned length = EntryLength(entry);
    if (s.bitCount < length)
        return false;
    s.bits >>= length;
    s.bitCount -= length;
    *symbol = EntrySymbol(entry);
    return true;
}

// Most copies are a few bytes long, where a call of memcpy costs more than
// the copy. A copy from at least a word back is moved a word at a time:
// each word's source bytes are then already written, also where the copy
// overlaps itself. The bytes short of a whole word go one at a time, so
// nothing is written past the copy's end.
ExplodeResult Copy(State& s, unsigned length, unsigned distance) {
    if (distance > s.outPos)
        return ExplodeResult::Corrupt;
    if (length > s.capacity - s.outPos)
        return ExplodeResult::OutOfRoom;
    uint8_t* to = s.out + s.outPos;
    const uint8_t* from = to - distance;
    s.outPos += length;
    unsigned i = 0;
    if (distance >= 4) {
        for (; i + 4 <= length; i += 4) {
            uint32_t word;
            std::memcpy(&word, from + i, 4);
            std::memcpy(to + i, &word, 4);
        }
    }
    for (; i < length; ++i)
        to[i] = from[i];
    return ExplodeResult::Done;
}

ExplodeResult Run(State& s, bool codedLiterals, unsigned dictionaryBits) {
    const Tables& tables = TABLES;
    for (;;) {
        if (s.capacity - s.outPos < s.pauseRoom)
            return ExplodeResult::OutOfRoom;
        if (s.inLeft < s.inputReserve)
            return ExplodeResult::OutOfInput;
        Refill(s);
        unsigned isCopy = 0;
        if (!TakeBits(s, 1, &isCopy))
            return ExplodeResult::OutOfInput;

        if (!isCopy) {
            unsigned literal = 0;
            const bool got = codedLiterals ? TakeCode(s, tables.literal, LITERAL_BITS, &literal)
                                           : TakeBits(s, 8, &literal);
            if (!got)
                return ExplodeResult::OutOfInput;
            if (s.outPos == s.capacity)
                return ExplodeResult::OutOfRoom;
            s.out[s.outPos++] = uint8_t(literal);
            continue;
        }

        unsigned symbol = 0, extra = 0;
        if (!TakeCode(s, tables.length, LENGTH_BITS, &symbol))
            return ExplodeResult::OutOfInput;
        if (!TakeBits(s, LENGTH_EXTRA_BITS[symbol], &extra))
            return ExplodeResult::OutOfInput;
        const unsigned length = LENGTH_BASE[symbol] + extra;
        if (length == END_LENGTH)
            return ExplodeResult::Done;

        Refill(s);
        unsigned high = 0, low = 0;
        if (!TakeCode(s, tables.distance, DISTANCE_BITS, &high))
            return ExplodeResult::OutOfInput;
        const unsigned lowBits = length == 2 ? 2 : dictionaryBits;
        if (!TakeBits(s, lowBits, &low))
            return ExplodeResult::OutOfInput;
        const ExplodeResult copied = Copy(s, length, (high << lowBits) + low + 1);
        if (copied != ExplodeResult::Done)
            return copied;
    }
}

}  // namespace
ExplodeResult Explode(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity, size_t* produced) {
    *produced = 0;
    if (inSize < 2)
        return ExplodeResult::OutOfInput;
    const unsigned literalMode = in[0];
    const unsigned dictionaryBits = in[1];
    if (literalMode > 1 || dictionaryBits < 4 || dictionaryBits > 6)
        return ExplodeResult::Corrupt;

    State s{in + 2, inSize - 2, out, 0, capacity, 0, 0, 0, 0};
    const ExplodeResult result = Run(s, literalMode == 1, dictionaryBits);
    *produced = s.outPos;
    return result;
}

ExplodeResult Exploder::Start(const uint8_t* in, size_t inSize, bool last) {
    bits_ = 0;
    bitCount_ = 0;
    filled_ = 0;
    carried_ = 0;
    pending_ = nullptr;
    awaitingInput_ = false;
    ended_ = true;
    final_ = ExplodeResult::OutOfInput;
    if (inSize < 2)
        return final_;
    codedLiterals_ = in[0] == 1;
    dictionaryBits_ = in[1];
    final_ = ExplodeResult::Corrupt;
    if (in[0] > 1 || dictionaryBits_ < 4 || dictionaryBits_ > 6)
        return final_;
    ended_ = false;
    More(in + 2, inSize - 2, last);
    return ExplodeResult::Done;
}

void Exploder::More(const uint8_t* in, size_t inSize, bool last) {
    last_ = last;
    awaitingInput_ = false;
    if (carried_ == 0) {
        in_ = in;
        inLeft_ = inSize;
        return;
    }
    jointFromPiece_ = std::min(inSize, INPUT_RESERVE);
    std::memcpy(joint_ + carried_, in, jointFromPiece_);
    in_ = joint_;
    inLeft_ = carried_ + jointFromPiece_;
    carried_ = 0;
    pending_ = inSize > jointFromPiece_ ? in : nullptr;
    pendingSize_ = inSize;
}

bool Exploder::NextInput() {
    if (pending_) {
        // Fewer than INPUT_RESERVE bytes are left, all of them the piece's.
        const size_t at = jointFromPiece_ - inLeft_;
        in_ = pending_ + at;
        inLeft_ = pendingSize_ - at;
        pending_ = nullptr;
        return true;
    }
    std::memmove(joint_, in_, inLeft_);
    carried_ = inLeft_;
    inLeft_ = 0;
    awaitingInput_ = true;
    return false;
}

ExplodeResult Exploder::Next(const uint8_t** bytes, size_t* count) {
    *bytes = window_;
    *count = 0;
    if (ended_)
        return final_;
    if (awaitingInput_)
        return ExplodeResult::OutOfInput;
    // Only the last HISTORY bytes can still be copied from.
    if (filled_ > HISTORY) {
        std::memmove(window_, window_ + filled_ - HISTORY, HISTORY);
        filled_ = HISTORY;
    }
    const size_t from = filled_;
    ExplodeResult result;
    for (;;) {
        const bool moreInput = !last_ || pending_;
        State s{in_,       inLeft_,        window_,
                filled_,   sizeof window_, bits_,
                bitCount_, LONGEST_COPY,   moreInput ? INPUT_RESERVE : 0};
        result = Run(s, codedLiterals_, dictionaryBits_);
        in_ = s.in;
        inLeft_ = s.inLeft;
        bits_ = s.bits;
        bitCount_ = s.bitCount;
        filled_ = s.outPos;
        if (result != ExplodeResult::OutOfInput || !moreInput || !NextInput())
            break;
    }
    *bytes = window_ + from;
    *count = filled_ - from;
    if (result == ExplodeResult::OutOfRoom)
        return ExplodeResult::Done;  // the window is full: more follows
    if (result == ExplodeResult::OutOfInput && !last_)
        return result;  // NextInput kept the last bytes
    ended_ = true;
    final_ = result;
    return result;
}

}  // namespace storm
