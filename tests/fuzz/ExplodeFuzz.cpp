// libFuzzer target for the explode decoder alone. The input's first byte
// picks Explode's room, its second the size of the pieces the Exploder is
// given its input in; the rest is the stream. Both must give what a plain
// decoder, one bit at a time from the format notes, gives: the same bytes
// and the same end. Explode must leave its buffer behind its count as it
// was, and report running out of room exactly when the stream holds more.
#include "storm/Explode.h"
#include "tools/DclCodes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using storm::ExplodeResult;

// The decoders are followed this far beyond Explode's room: far enough for
// the Exploder's window to slide.
const size_t kBeyond = 24 * 1024;
const uint8_t kFill = 0xA5;

// One code set as a plain decoder reads it: how many codes each length
// has, and the symbols in the order of their canonical codes.
struct CodeSet {
    unsigned countOfLength[17] = {};
    std::vector<unsigned> symbolsInOrder;
    CodeSet(const uint8_t* lengths, unsigned symbols) {
        for (unsigned length = 1; length <= 16; ++length)
            for (unsigned symbol = 0; symbol < symbols; ++symbol)
                if (lengths[symbol] == length) {
                    ++countOfLength[length];
                    symbolsInOrder.push_back(symbol);
                }
    }
};

const CodeSet& LengthCodes() {
    static const CodeSet set(mpqwriter::kLengthCodeLengths, 16);
    return set;
}
const CodeSet& LiteralCodes() {
    static const CodeSet set(mpqwriter::kLiteralCodeLengths, 256);
    return set;
}
const CodeSet& DistanceCodes() {
    static const CodeSet set = [] {
        uint8_t lengths[64];
        unsigned symbol = 0;
        for (const auto& run : mpqwriter::kDistanceCodeRuns)
            for (unsigned i = 0; i < run[0]; ++i) lengths[symbol++] = uint8_t(run[1]);
        return CodeSet(lengths, 64);
    }();
    return set;
}

// Decodes a stream one bit at a time and keeps its first `limit` bytes;
// `*more` says that it holds more than that.
class PlainDecoder {
public:
    PlainDecoder(const uint8_t* in, size_t size) : in_(in), size_(size) {}

    ExplodeResult Run(size_t limit, std::vector<uint8_t>* out, bool* more) {
        *more = false;
        if (size_ < 2) return ExplodeResult::OutOfInput;
        const unsigned literalMode = in_[0], dictionaryBits = in_[1];
        if (literalMode > 1 || dictionaryBits < 4 || dictionaryBits > 6) return ExplodeResult::Corrupt;
        bitAt_ = 16;
        for (;;) {
            unsigned isCopy = 0;
            if (!Plain(1, &isCopy)) return ExplodeResult::OutOfInput;
            if (!isCopy) {
                unsigned literal = 0;
                if (!(literalMode == 1 ? Code(LiteralCodes(), &literal) : Plain(8, &literal)))
                    return ExplodeResult::OutOfInput;
                if (!Put(uint8_t(literal), limit, out, more)) return ExplodeResult::OutOfRoom;
                continue;
            }
            unsigned symbol = 0, extra = 0;
            if (!Code(LengthCodes(), &symbol) || !Plain(mpqwriter::kLengthExtraBits[symbol], &extra))
                return ExplodeResult::OutOfInput;
            const unsigned length = mpqwriter::kLengthBase[symbol] + extra;
            if (length == 519) return ExplodeResult::Done;
            const unsigned lowBits = length == 2 ? 2 : dictionaryBits;
            unsigned high = 0, low = 0;
            if (!Code(DistanceCodes(), &high) || !Plain(lowBits, &low)) return ExplodeResult::OutOfInput;
            const size_t distance = (size_t(high) << lowBits) + low + 1;
            if (distance > written_) return ExplodeResult::Corrupt;
            for (unsigned i = 0; i < length; ++i)
                if (!Put(history_[(written_ - distance) % kHistory], limit, out, more)) return ExplodeResult::OutOfRoom;
        }
    }

private:
    static const size_t kHistory = 4096;

    bool Plain(unsigned count, unsigned* value) {
        *value = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (bitAt_ >= 8 * size_) return false;
            *value |= unsigned((in_[bitAt_ / 8] >> (bitAt_ % 8)) & 1) << i;
            ++bitAt_;
        }
        return true;
    }

    // The sent code is the canonical one inverted, most significant bit
    // first; canonical codes of one length follow each other, and the
    // first of the next length is the one after them, doubled.
    bool Code(const CodeSet& set, unsigned* symbol) {
        unsigned canonical = 0, first = 0, before = 0;
        for (unsigned length = 1; length <= 16; ++length) {
            unsigned bit = 0;
            if (!Plain(1, &bit)) return false;
            canonical = canonical << 1 | (bit ^ 1);
            const unsigned count = set.countOfLength[length];
            if (canonical - first < count) {
                *symbol = set.symbolsInOrder[before + canonical - first];
                return true;
            }
            before += count;
            first = (first + count) << 1;
        }
        abort();  // the code sets are complete
    }

    // False once the bytes have gone past `limit`.
    bool Put(uint8_t byte, size_t limit, std::vector<uint8_t>* out, bool* more) {
        history_[written_ % kHistory] = byte;
        ++written_;
        if (out->size() == limit) {
            *more = true;
            return false;
        }
        out->push_back(byte);
        return true;
    }

    const uint8_t* in_;
    size_t size_;
    size_t bitAt_ = 0;
    size_t written_ = 0;
    uint8_t history_[kHistory] = {};
};

void Expect(bool good) {
    if (!good) abort();
}

// The Exploder's bytes up to `limit` and its end, its input given `piece`
// bytes at a time (all at once when 0), each piece in a buffer of its own.
ExplodeResult ExplodeInPieces(const uint8_t* stream, size_t size, size_t piece, size_t limit,
                              std::vector<uint8_t>* out, bool* more) {
    *more = false;
    storm::Exploder exploder;
    size_t given = piece == 0 ? size : std::min(size, std::max<size_t>(piece, 2));
    std::vector<uint8_t> input(stream, stream + given);
    ExplodeResult result = exploder.Start(input.data(), input.size(), given == size);
    while (result == ExplodeResult::Done || result == ExplodeResult::OutOfInput) {
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        result = exploder.Next(&bytes, &count);
        const size_t kept = std::min(count, limit - out->size());
        out->insert(out->end(), bytes, bytes + kept);
        if (kept < count) {
            *more = true;
            return ExplodeResult::OutOfRoom;
        }
        if (result == ExplodeResult::OutOfInput && given < size) {
            const size_t next = std::min(piece, size - given);
            input.assign(stream + given, stream + given + next);
            given += next;
            exploder.More(input.data(), input.size(), given == size);
            continue;
        }
        if (result != ExplodeResult::Done || count == 0) break;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t capacity = size_t(data[0]) * 64;
    const size_t piece = data[1];
    const uint8_t* const stream = data + 2;
    const size_t streamSize = size - 2;

    std::vector<uint8_t> plain;
    bool plainHasMore = false;
    const ExplodeResult plainResult = PlainDecoder(stream, streamSize).Run(capacity + kBeyond, &plain, &plainHasMore);

    std::vector<uint8_t> out(capacity + 64, kFill);
    size_t produced = 0;
    const ExplodeResult whole = storm::Explode(stream, streamSize, out.data(), capacity, &produced);
    Expect(produced <= capacity);
    for (size_t i = produced; i < out.size(); ++i) Expect(out[i] == kFill);
    Expect(produced <= plain.size() && std::equal(out.begin(), out.begin() + long(produced), plain.begin()));
    if (plain.size() > capacity)
        Expect(whole == ExplodeResult::OutOfRoom && produced == capacity);
    else
        Expect(whole == plainResult && produced == plain.size());

    std::vector<uint8_t> pieces;
    bool piecesHaveMore = false;
    const ExplodeResult inPieces =
        ExplodeInPieces(stream, streamSize, piece, capacity + kBeyond, &pieces, &piecesHaveMore);
    Expect(pieces == plain && piecesHaveMore == plainHasMore);
    if (!plainHasMore) Expect(inPieces == plainResult);
    return 0;
}
