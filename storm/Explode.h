// Our decoder of PKWARE DCL implode streams ("explode"), used for members
// with the implode flag and for sectors whose method byte holds 0x08.
#ifndef STORM_EXPLODE_H
#define STORM_EXPLODE_H

#include <cstddef>
#include <cstdint>

namespace storm {

enum class ExplodeResult {
    Done,        // the end code was reached
    OutOfInput,  // the stream stopped before its end code
    OutOfRoom,   // the stream holds more than `capacity` bytes
    Corrupt,     // a bad header, an unknown code or a copy from before the start
};

// Decodes one whole stream from `in` into `out`, writing at most `capacity`
// bytes; `*produced` gets the number of bytes written, also on failure.
// Bytes behind the end code are ignored.
ExplodeResult Explode(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity, size_t* produced);

// Decodes one stream a piece at a time through a window of its own, for
// output that is not kept whole: the window holds the 4 KiB a copy may reach
// back into and room for the next piece.
class Exploder {
public:
    // Done when the stream's header is good; the input must outlive the
    // decoding.
    ExplodeResult Start(const uint8_t* in, size_t inSize);
    // The next bytes of the stream, valid until the following call. Done
    // with bytes: more may follow; Done with none: the end code was reached.
    // Any other result ends the stream; `*count` still gives its last bytes.
    ExplodeResult Next(const uint8_t** bytes, size_t* count);

private:
    static constexpr size_t kHistory = 4096;     // the farthest a copy reaches back
    static constexpr size_t kLongestCopy = 518;  // the most bytes one code gives
    static constexpr size_t kPieceRoom = 16 * 1024;

    const uint8_t* in_ = nullptr;
    size_t inLeft_ = 0;
    uint64_t bits_ = 0;
    unsigned bitCount_ = 0;
    bool codedLiterals_ = false;
    unsigned dictionaryBits_ = 0;
    bool ended_ = true;
    size_t filled_ = 0;
    uint8_t window_[kHistory + kPieceRoom];
};

}  // namespace storm

#endif
