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
    Corrupt,     // a bad header, or a copy from before the start
};

// Decodes one whole stream from `in` into `out`, writing at most `capacity`
// bytes; `*produced` gets the number of bytes decoded, also on failure. No
// byte of `out` behind that count is written, whatever ends the stream, so
// a caller that clears `*produced` bytes leaves its buffer as it was.
// Bytes behind the end code are ignored. The stream is decoded through an
// Exploder on the stack (its window, about 20 KiB) and copied out.
ExplodeResult Explode(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity, size_t* produced);

// Decodes one stream a piece at a time through a window of its own: the
// window holds the 4 KiB a copy may reach back into and room for the next
// piece. Its input may come in pieces too.
class Exploder {
public:
    // Begins a stream with its first input, which holds its two header
    // bytes; `lastInput` when no more input follows. Done when the header is
    // good. Input must stay as it is until Next asks for more.
    ExplodeResult Start(const uint8_t* input, size_t inputSize, bool lastInput = true);
    // The next input, after Next asked for it.
    void More(const uint8_t* input, size_t inputSize, bool lastInput);
    // The next bytes of the stream, valid until the following call. Done
    // with bytes: more may follow; Done with none: the end code was
    // reached. OutOfInput before the last input: call More, then Next
    // again (`*count` may give bytes already). Any other result, and
    // OutOfInput after the last input, ends the stream, and every later
    // call gives it again.
    ExplodeResult Next(const uint8_t** bytes, size_t* count);

private:
    static constexpr size_t HISTORY = 4096;      // the farthest a copy reaches back
    static constexpr size_t LONGEST_COPY = 518;  // the most bytes one code gives
    static constexpr size_t PIECE_ROOM = 16 * 1024;
    // A copy moves whole words and may store past its end, up to 7 bytes
    // past the room the longest item needs: the window's last bytes are
    // room for them, never handed out.
    static constexpr size_t COPY_SLACK = 8;
    // Input kept in hand while more follows: enough for the decoder's
    // widest load, so a code never waits for bytes not given yet.
    static constexpr size_t INPUT_RESERVE = 8;

    // Out of the current input before its end: moves on to the rest of a
    // piece whose start was joined to the last bytes before it, or keeps
    // those last bytes for the next piece. False when input must be given.
    bool NextInput();

    const uint8_t* in = nullptr;
    size_t inLeft = 0;
    bool last = true;
    size_t bits = 0;  // the decoder's bit buffer, a machine word
    unsigned bitCount = 0;
    bool codedLiterals = false;
    unsigned dictionaryBits = 0;
    bool ended = true;
    ExplodeResult endResult = ExplodeResult::OutOfInput;  // what each call gives once it has ended
    size_t filled = 0;
    // The last bytes of one piece joined to the first of the next, which
    // waits in `pending` for the decoder to reach it.
    uint8_t joint[2 * INPUT_RESERVE];
    size_t carried = 0;         // the last piece's bytes at the joint's start
    size_t jointFromPiece = 0;  // the next piece's bytes behind them
    const uint8_t* pending = nullptr;
    size_t pendingSize = 0;
    bool awaitingInput = false;  // Next asked for input that More has not given yet
    uint8_t window[HISTORY + PIECE_ROOM + COPY_SLACK];
};

}  // namespace storm

#endif
