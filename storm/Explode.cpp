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
// Decoding goes through tables, built once by the compiler. The item table
// is indexed by an item's first ITEM_BITS bits, its flag bit included, and
// gives in one lookup a whole literal, or a copy's length with the bits it
// takes and how many low distance bits follow; only copies of 24 bytes or
// more, and coded literals longer than the table, look further. The three
// code sets are fixed by the format and complete, so every index leads to
// a code. Since a code comes most significant bit first, each table is
// indexed by the bit-reversed code.
//
// The bit buffer is the machine's word: on a 32-bit build a 64-bit buffer
// would cost a pair of registers in every step. While input lasts for the
// widest load, the buffer is topped up a word at a time with no check, and
// items are decoded with no check of the bits in hand; near the input's end
// the same steps run byte by byte, each checked.
//
// Output goes to the Exploder's window, whole streams too: the window has
// slack behind its end, so a copy moves whole words and may store past its
// own end, where the next item writes anyway; only decoded bytes are
// handed out. Before each item the window has room for the longest one.
#include "storm/Explode.h"

#include "storm/MpqFormat.h"

#include <algorithm>
#include <cstring>

namespace storm {
namespace {

const unsigned END_LENGTH = 519;

constexpr uint8_t LENGTH_CODE_LENGTHS[16] = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
constexpr uint16_t LENGTH_BASE[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr uint8_t LENGTH_EXTRA_BITS[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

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
const unsigned LONGEST_LITERAL_CODE = 13;

// The item table's index: the flag bit and the next nine.
const unsigned ITEM_BITS = 10;
// A literal code longer than the item table holds is finished in a
// subtable of its first nine bits, indexed by the rest.
const unsigned SUBTABLE_BITS = LONGEST_LITERAL_CODE - (ITEM_BITS - 1);
const unsigned DISTANCE_BITS = 8;  // the longest distance code

// An item entry in four bytes:
//   byte 0: the bits the item takes here (0 for a literal finished in a
//           subtable, the flag and length code only for a long copy)
//   byte 1: its kind
//   byte 2: the literal; a copy's length; a long copy's length symbol
//   byte 3: a copy's count of low distance bits
// A subtable's entry has the form of a literal's. A literal sent to a
// subtable holds the subtable's start in bytes 2 and 3 instead.
enum ItemKind : uint32_t { LITERAL = 0, COPY = 1, LONG_COPY = 2, LONG_LITERAL = 3 };

constexpr uint32_t Item(unsigned bits, ItemKind kind, unsigned value, unsigned lowBits = 0) {
    return bits | uint32_t(kind) << 8 | value << 16 | lowBits << 24;
}
constexpr unsigned ItemBits(uint32_t item) {
    return item & 0xFF;
}
constexpr ItemKind KindOf(uint32_t item) {
    return ItemKind((item >> 8) & 0xFF);
}
constexpr unsigned ItemValue(uint32_t item) {
    return (item >> 16) & 0xFF;
}
constexpr unsigned ItemLowBits(uint32_t item) {
    return item >> 24;
}
constexpr unsigned SubtableStart(uint32_t item) {
    return item >> 16;
}

// A distance entry: the code's length in bits in the high byte, the
// distance's high six bits in the low byte.
constexpr uint16_t DistanceEntry(unsigned length, unsigned high) {
    return uint16_t(length << 8 | high);
}

constexpr unsigned Reverse(unsigned code, unsigned bits) {
    unsigned out = 0;
    for (unsigned i = 0; i < bits; ++i) {
        out |= ((code >> i) & 1u) << (bits - 1 - i);
    }
    return out;
}

// Visits every code of a set as it stands in the bit buffer: canonical
// codes in (length, symbol) order, each sent inverted, most significant
// bit first, so the buffer holds the sent code bit-reversed.
template <typename Visit>
constexpr void ForEachCode(const uint8_t* lengths, unsigned symbols, Visit visit) {
    unsigned code = 0;
    for (unsigned length = 1; length <= 16; ++length) {
        for (unsigned symbol = 0; symbol < symbols; ++symbol) {
            if (lengths[symbol] != length) {
                continue;
            }
            const unsigned sent = ~code & ((1u << length) - 1);
            visit(symbol, length, Reverse(sent, length));
            ++code;
        }
        code <<= 1;
    }
}

// How many subtables the literal codes need: one for each distinct first
// nine bits among the codes longer than that.
constexpr unsigned CountSubtables() {
    bool seen[1u << (ITEM_BITS - 1)] = {};
    unsigned count = 0;
    ForEachCode(LITERAL_CODE_LENGTHS, 256, [&](unsigned, unsigned length, unsigned code) {
        const unsigned prefix = code & ((1u << (ITEM_BITS - 1)) - 1);
        if (length >= ITEM_BITS && !seen[prefix]) {
            seen[prefix] = true;
            ++count;
        }
    });
    return count;
}
const unsigned SUBTABLES = CountSubtables();

// Fills every index of a table of `tableBits` whose low `bits` bits are `code`.
template <typename Entry>
constexpr void Fill(Entry* table, unsigned tableBits, unsigned code, unsigned bits, Entry entry) {
    for (unsigned index = code; index < (1u << tableBits); index += 1u << bits) {
        table[index] = entry;
    }
}

enum LiteralMode { RAW_LITERALS, CODED_LITERALS };
const unsigned DICTIONARY_SIZES = 3;  // 4, 5 or 6 low distance bits

struct Tables {
    uint32_t item[2][DICTIONARY_SIZES][1u << ITEM_BITS] = {};
    uint32_t literalSubtables[SUBTABLES << SUBTABLE_BITS] = {};
    uint16_t distance[1u << DISTANCE_BITS] = {};

    constexpr Tables() {
        for (unsigned dictionary = 0; dictionary < DICTIONARY_SIZES; ++dictionary) {
            AddCopies(item[RAW_LITERALS][dictionary], 4 + dictionary);
            AddCopies(item[CODED_LITERALS][dictionary], 4 + dictionary);
            AddRawLiterals(item[RAW_LITERALS][dictionary]);
        }
        AddCodedLiterals();
        ForEachCode(DISTANCE_CODE_LENGTHS, 64, [&](unsigned symbol, unsigned length, unsigned code) {
            Fill(distance, DISTANCE_BITS, code, length, DistanceEntry(length, symbol));
        });
    }

    // Indexes with the flag bit set: the copies. A length whose extra bits
    // fit in the index is given whole, one entry for each.
    constexpr void AddCopies(uint32_t* table, unsigned dictionaryBits) {
        ForEachCode(LENGTH_CODE_LENGTHS, 16, [&](unsigned symbol, unsigned length, unsigned code) {
            const unsigned lowBits = symbol == 1 ? 2 : dictionaryBits;  // symbol 1: the copy of 2
            const unsigned codeBits = 1 + length;
            const unsigned extraBits = LENGTH_EXTRA_BITS[symbol];
            const unsigned flagged = code << 1 | 1;
            if (codeBits + extraBits > ITEM_BITS) {
                Fill(table, ITEM_BITS, flagged, codeBits, Item(codeBits, LONG_COPY, symbol, lowBits));
                return;
            }
            for (unsigned extra = 0; extra < (1u << extraBits); ++extra) {
                Fill(table, ITEM_BITS, flagged | extra << codeBits, codeBits + extraBits,
                     Item(codeBits + extraBits, COPY, LENGTH_BASE[symbol] + extra, lowBits));
            }
        });
    }

    // Indexes with the flag bit clear, when literals are plain bytes.
    constexpr void AddRawLiterals(uint32_t* table) {
        for (unsigned value = 0; value < 256; ++value) {
            Fill(table, ITEM_BITS, value << 1, 9, Item(9, LITERAL, value));
        }
    }

    // Indexes with the flag bit clear, when literals are coded: codes that
    // fit whole, then the first bits of the longer ones, each leading to
    // its subtable. Every dictionary size has the same literals.
    constexpr void AddCodedLiterals() {
        unsigned subtables = 0;
        uint32_t* table = item[CODED_LITERALS][0];
        ForEachCode(LITERAL_CODE_LENGTHS, 256, [&](unsigned symbol, unsigned length, unsigned code) {
            const unsigned itemBits = 1 + length;
            if (itemBits <= ITEM_BITS) {
                Fill(table, ITEM_BITS, code << 1, itemBits, Item(itemBits, LITERAL, symbol));
                return;
            }
            // The flag and the first nine bits make the index.
            const unsigned prefixBits = ITEM_BITS - 1;
            uint32_t& lead = table[(code & ((1u << prefixBits) - 1)) << 1];
            if (KindOf(lead) != LONG_LITERAL) {
                lead = Item(0, LONG_LITERAL, 0) | (subtables++ << SUBTABLE_BITS) << 16;
            }
            Fill(literalSubtables + SubtableStart(lead), SUBTABLE_BITS, code >> prefixBits,
                 length - prefixBits, Item(itemBits, LITERAL, symbol));
        });
        for (unsigned dictionary = 1; dictionary < DICTIONARY_SIZES; ++dictionary) {
            for (unsigned index = 0; index < (1u << ITEM_BITS); index += 2) {
                item[CODED_LITERALS][dictionary][index] = table[index];
            }
        }
    }
};

// Made by the compiler, so a read never waits on a first-use check (and
// the C++ runtime makes no lock for one inside the DLL).
constexpr Tables TABLES;

typedef size_t BitWord;
const unsigned WORD_BITS = 8 * sizeof(BitWord);
// What a word refill leaves at least: a literal item (1 + 13 bits) or a
// copy's length part (1 + 7 + 8); on a 64-bit build a whole copy.
const unsigned REFILLED_BITS = WORD_BITS - 8;
static_assert(REFILLED_BITS >= 1 + LONGEST_LITERAL_CODE && REFILLED_BITS >= 1 + 7 + 8 &&
                  REFILLED_BITS >= DISTANCE_BITS + 6,
              "one refill covers each part of an item");
// A copy given whole by the item table takes at most ITEM_BITS - 1 bits,
// so the distance that follows needs no refill.
static_assert(REFILLED_BITS - (ITEM_BITS - 1) >= DISTANCE_BITS + 6, "a short copy needs one refill");
const bool LONG_COPY_REFILLS = REFILLED_BITS < 1 + 7 + 8 + DISTANCE_BITS + 6;
// The input an unchecked item may load from: a word, and where a long copy
// refills, a second word up to three bytes on.
const size_t FAST_INPUT = LONG_COPY_REFILLS ? 2 * sizeof(BitWord) - 1 : sizeof(BitWord);

// A bit buffer's worth of input, least significant byte first.
inline BitWord LoadBits(const uint8_t* p) {
    if (sizeof(BitWord) == 8) {
        return BitWord(LoadWord(p) | uint64_t(LoadWord(p + 4)) << 32);
    }
    return LoadWord(p);
}

inline void MoveWord(uint8_t* to, const uint8_t* from) {
    uint8_t word[8];
    std::memcpy(word, from, 8);
    std::memcpy(to, word, 8);
}

// Moves a copy of `length` bytes from `distance` back a word at a time, the
// last word reaching up to 7 bytes past the copy. From at least a word back
// each word's source bytes are written before it is read, also where the
// copy overlaps itself. A nearer copy repeats its last `distance` bytes:
// each word moved from that far back gives `distance` more of them, and the
// distance doubles, a whole number of repeats, until it is a word or more.
// Those words reach at most 11 bytes on from the copy's start. So no copy
// stores more than 7 bytes past the room the longest item needs.
inline void CopyBytes(uint8_t* to, size_t distance, unsigned length) {
    uint8_t* const stop = to + length;
    while (distance < 8) {
        MoveWord(to, to - distance);
        to += distance;
        distance *= 2;
    }
    const uint8_t* from = to - distance;
    while (to < stop) {
        MoveWord(to, from);
        to += 8;
        from += 8;
    }
}

// What one item's decoding leads to.
enum class Step { NextItem, Ended, OutOfInput, OutOfRoom, Corrupt };

// The most bytes one item writes.
const size_t LONGEST_ITEM = END_LENGTH - 1;

// The whole decoder state: input, the window and the bit buffer.
struct State {
    const uint8_t* in;
    const uint8_t* inEnd;
    uint8_t* out;  // the window's start
    uint8_t* at;   // where the next byte goes
    uint8_t* end;  // the window's end, short of its slack
    BitWord bits;  // the next bitCount bits are valid from bit 0 up
    unsigned bitCount;
    size_t inputReserve;  // stop before an item when less input is left (0: never)
};

// The decoder in locals of its own, so the compiler keeps them in registers,
// made for one literal mode and dictionary size: the tables are then fixed
// addresses, which spares a 32-bit build a register. Bits above bitCount
// in the buffer are zero or the stream's next bits, so a table lookup is
// sound however few bits are in hand, and only the length check decides.
template <LiteralMode MODE, unsigned DICTIONARY_BITS>
class Decoder {
public:
    explicit Decoder(const State& s)
        : in(s.in), inEnd(s.inEnd), out(s.out), at(s.at), end(s.end), bits(s.bits), bitCount(s.bitCount) {}

    void Save(State& s) const {
        s.in = in;
        s.at = at;
        s.bits = bits;
        s.bitCount = bitCount;
    }
    size_t InputLeft() const { return size_t(inEnd - in); }
    size_t RoomLeft() const { return size_t(end - at); }

    // Unchecked items while FAST_INPUT bytes of input and room for the
    // longest item are left before each.
    Step FastItems() {
        if (InputLeft() < FAST_INPUT || RoomLeft() < LONGEST_ITEM) {
            return Step::NextItem;
        }
        const uint8_t* const lastIn = inEnd - FAST_INPUT;
        const uint8_t* const lastAt = end - LONGEST_ITEM;
        Step step;
        do {
            step = Next<false>();
        } while (step == Step::NextItem && in <= lastIn && at <= lastAt);
        return step;
    }

    // One item, with the bit buffer and input checked at every step when
    // `Checked`; without, FAST_INPUT bytes of input must be left. There
    // must be room for the longest item.
    template <bool Checked>
    Step Next() {
        Refill<Checked>();
        const uint32_t item = TABLES.item[MODE][DICTIONARY_BITS - 4][bits & ((1u << ITEM_BITS) - 1)];
        if (!Take<Checked>(ItemBits(item))) {
            return Step::OutOfInput;
        }
        const ItemKind kind = KindOf(item);
        if (kind == LITERAL) {
            return Put(ItemValue(item));
        }
        unsigned length = ItemValue(item);
        if (kind != COPY) {
            if (kind == LONG_LITERAL) {
                const uint32_t entry =
                    TABLES.literalSubtables[SubtableStart(item) +
                                            ((bits >> ITEM_BITS) & ((1u << SUBTABLE_BITS) - 1))];
                if (!Take<Checked>(ItemBits(entry))) {
                    return Step::OutOfInput;
                }
                return Put(ItemValue(entry));
            }
            const unsigned extraBits = LENGTH_EXTRA_BITS[length];
            if (Checked && bitCount < extraBits) {
                return Step::OutOfInput;
            }
            length = LENGTH_BASE[length] + unsigned(bits & ((BitWord(1) << extraBits) - 1));
            Take<false>(extraBits);
            if (length == END_LENGTH) {
                return Step::Ended;
            }
            if (LONG_COPY_REFILLS) {
                Refill<Checked>();
            }
        }

        const unsigned lowBits = ItemLowBits(item);
        const uint16_t entry = TABLES.distance[bits & ((1u << DISTANCE_BITS) - 1)];
        const unsigned codeBits = entry >> 8;
        if (Checked && bitCount < codeBits + lowBits) {
            return Step::OutOfInput;
        }
        const size_t distance =
            (size_t(entry & 0xFF) << lowBits | (unsigned(bits >> codeBits) & ((1u << lowBits) - 1))) + 1;
        Take<false>(codeBits + lowBits);
        if (distance > size_t(at - out)) {
            return Step::Corrupt;
        }
        CopyBytes(at, distance, length);
        at += length;
        return Step::NextItem;
    }

private:
    // Tops the bit buffer up to at least REFILLED_BITS while input lasts.
    // Unchecked, it loads a whole word; bits above bitCount are then
    // already the following bytes' bits, so OR-ing them in again later
    // changes nothing.
    template <bool Checked>
    void Refill() {
        if (!Checked) {
            bits |= LoadBits(in) << bitCount;
            in += (WORD_BITS - 1 - bitCount) >> 3;
            bitCount |= WORD_BITS - 8;
            return;
        }
        while (bitCount <= WORD_BITS - 8 && in != inEnd) {
            bits |= BitWord(*in) << bitCount;
            ++in;
            bitCount += 8;
        }
    }

    template <bool Checked>
    bool Take(unsigned count) {
        if (Checked && bitCount < count) {
            return false;
        }
        bits >>= count;
        bitCount -= count;
        return true;
    }

    Step Put(unsigned literal) {
        *at++ = uint8_t(literal);
        return Step::NextItem;
    }

    const uint8_t* in;
    const uint8_t* const inEnd;
    uint8_t* const out;
    uint8_t* at;
    uint8_t* const end;
    BitWord bits;
    unsigned bitCount;
};

template <LiteralMode MODE, unsigned DICTIONARY_BITS>
ExplodeResult RunWith(State& s) {
    Decoder<MODE, DICTIONARY_BITS> decoder(s);
    Step step = decoder.FastItems();
    while (step == Step::NextItem) {
        if (decoder.RoomLeft() < LONGEST_ITEM) {
            step = Step::OutOfRoom;
            break;
        }
        if (decoder.InputLeft() < s.inputReserve) {
            step = Step::OutOfInput;
            break;
        }
        step = decoder.template Next<true>();
    }
    decoder.Save(s);
    switch (step) {
    case Step::Ended:
        return ExplodeResult::Done;
    case Step::OutOfRoom:
        return ExplodeResult::OutOfRoom;
    case Step::Corrupt:
        return ExplodeResult::Corrupt;
    default:
        return ExplodeResult::OutOfInput;
    }
}

// Decodes into the window until the stream ends or fails, input runs short
// (OutOfInput) or the window has no room for the longest item (OutOfRoom).
ExplodeResult Run(State& s, bool codedLiterals, unsigned dictionaryBits) {
    switch (dictionaryBits) {
    case 4:
        return codedLiterals ? RunWith<CODED_LITERALS, 4>(s) : RunWith<RAW_LITERALS, 4>(s);
    case 5:
        return codedLiterals ? RunWith<CODED_LITERALS, 5>(s) : RunWith<RAW_LITERALS, 5>(s);
    default:
        return codedLiterals ? RunWith<CODED_LITERALS, 6>(s) : RunWith<RAW_LITERALS, 6>(s);
    }
}

}  // namespace

ExplodeResult Explode(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity, size_t* produced) {
    *produced = 0;
    Exploder exploder;
    ExplodeResult result = exploder.Start(in, inSize, true);
    if (result != ExplodeResult::Done) {
        return result;
    }
    for (;;) {
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        result = exploder.Next(&bytes, &count);
        const size_t kept = std::min(count, capacity - *produced);
        std::memcpy(out + *produced, bytes, kept);
        *produced += kept;
        if (kept < count) {
            return ExplodeResult::OutOfRoom;
        }
        if (result != ExplodeResult::Done || count == 0) {
            return result;
        }
    }
}

ExplodeResult Exploder::Start(const uint8_t* input, size_t inputSize, bool lastInput) {
    bits = 0;
    bitCount = 0;
    filled = 0;
    carried = 0;
    pending = nullptr;
    awaitingInput = false;
    ended = true;
    endResult = ExplodeResult::OutOfInput;
    if (inputSize < 2) {
        return endResult;
    }
    codedLiterals = input[0] == 1;
    dictionaryBits = input[1];
    endResult = ExplodeResult::Corrupt;
    if (input[0] > 1 || dictionaryBits < 4 || dictionaryBits > 6) {
        return endResult;
    }
    ended = false;
    More(input + 2, inputSize - 2, lastInput);
    return ExplodeResult::Done;
}

void Exploder::More(const uint8_t* input, size_t inputSize, bool lastInput) {
    last = lastInput;
    awaitingInput = false;
    if (carried == 0) {
        in = input;
        inLeft = inputSize;
        return;
    }
    jointFromPiece = std::min(inputSize, INPUT_RESERVE);
    std::memcpy(joint + carried, input, jointFromPiece);
    in = joint;
    inLeft = carried + jointFromPiece;
    carried = 0;
    pending = inputSize > jointFromPiece ? input : nullptr;
    pendingSize = inputSize;
}

bool Exploder::NextInput() {
    if (pending) {
        // Fewer than INPUT_RESERVE bytes are left, all of them the piece's.
        const size_t at = jointFromPiece - inLeft;
        in = pending + at;
        inLeft = pendingSize - at;
        pending = nullptr;
        return true;
    }
    std::memmove(joint, in, inLeft);
    carried = inLeft;
    inLeft = 0;
    awaitingInput = true;
    return false;
}

ExplodeResult Exploder::Next(const uint8_t** bytes, size_t* count) {
    static_assert(LONGEST_COPY == LONGEST_ITEM && COPY_SLACK >= 7 && PIECE_ROOM >= LONGEST_COPY,
                  "the window has room for the longest item and a copy's last word");
    *bytes = window;
    *count = 0;
    if (ended) {
        return endResult;
    }
    if (awaitingInput) {
        return ExplodeResult::OutOfInput;
    }
    // Only the last HISTORY bytes can still be copied from.
    if (filled > HISTORY) {
        std::memmove(window, window + filled - HISTORY, HISTORY);
        filled = HISTORY;
    }
    const size_t from = filled;
    ExplodeResult result;
    for (;;) {
        const bool moreInput = !last || pending;
        State s{in,
                in + inLeft,
                window,
                window + filled,
                window + HISTORY + PIECE_ROOM,
                bits,
                bitCount,
                moreInput ? INPUT_RESERVE : 0};
        result = Run(s, codedLiterals, dictionaryBits);
        inLeft -= size_t(s.in - in);
        in = s.in;
        bits = s.bits;
        bitCount = s.bitCount;
        filled = size_t(s.at - window);
        if (result != ExplodeResult::OutOfInput || !moreInput || !NextInput()) {
            break;
        }
    }
    *bytes = window + from;
    *count = filled - from;
    if (result == ExplodeResult::OutOfRoom) {
        return ExplodeResult::Done;  // the window is full: more follows
    }
    if (result == ExplodeResult::OutOfInput && !last) {
        return result;  // NextInput kept the last bytes
    }
    ended = true;
    endResult = result;
    return result;
}

}  // namespace storm
