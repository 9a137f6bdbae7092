// Packs bits least significant first onto a byte vector, as an implode
// stream holds them: the writer's compressor and the tests that hand-make
// damaged implode streams share it.
#ifndef TOOLS_BITWRITER_H
#define TOOLS_BITWRITER_H

#include <cstdint>
#include <vector>

namespace mpqwriter {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Up to 24 bits, least significant first.
    void Put(uint32_t value, unsigned count) {
        buffer_ |= value << pending_;
        pending_ += count;
        while (pending_ >= 8) {
            out_.push_back(uint8_t(buffer_));
            buffer_ >>= 8;
            pending_ -= 8;
        }
    }
    // The bytes the stream takes so far, a partly filled last byte included.
    size_t Size() const { return out_.size() + (pending_ > 0 ? 1 : 0); }
    // Writes the partly filled last byte, its unused bits zero.
    void Flush() {
        if (pending_ > 0) out_.push_back(uint8_t(buffer_));
        buffer_ = 0;
        pending_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t buffer_ = 0;
    unsigned pending_ = 0;
};

}  // namespace mpqwriter

#endif
