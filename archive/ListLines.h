// The lines of a list file as the archive context looks them up. No Win32
// in it, so the list-walk fuzzer runs this very code natively.
#ifndef ARCHIVE_LISTLINES_H
#define ARCHIVE_LISTLINES_H

#include <cstddef>
#include <cstring>

// One list line: at most 299 name bytes and the closing zero.
enum { LIST_LINE_SIZE = 300 };

// Bytes that may be a CR (13), an LF (10) or a zero in `word`: subtracting
// 14 from each byte borrows into its top bit for the bytes below 14. Bytes
// above the first such byte may be marked wrongly, but the lowest mark is
// always the first byte below 14; 0 when there is none.
inline size_t BytesBelow14(size_t word) {
    const size_t ones = ~size_t(0) / 255;
    return (word - ones * 14) & ~word & ones * 128;
}

// The place (0 for the lowest-addressed byte) of the first marked byte
// of a little-endian word; `marks` is not 0.
inline unsigned FirstMarkedByte(size_t marks) {
#if defined(__GNUC__) && defined(__i386__)
    // bsf itself: for __builtin_ctz a compiler tuned for today's processors
    // writes tzcnt's encoding (rep bsf), which a 486 is not documented to run.
    unsigned place;
    __asm__("bsfl %1, %0" : "=r"(place) : "rm"(unsigned(marks)) : "cc");
    return place / 8;
#elif defined(__GNUC__)
    if (sizeof marks == sizeof(unsigned)) {
        return unsigned(__builtin_ctz(unsigned(marks))) / 8;
    }
    return unsigned(__builtin_ctzll(static_cast<unsigned long long>(marks))) / 8;
#else
    unsigned place = 0;
    while (!(marks & 0x80)) {
        marks >>= 8;
        ++place;
    }
    return place;
#endif
}

// One pass over `size` bytes of a list. Every byte but CR and LF joins the
// line, whatever its value; CR is dropped; LF hands the line, zero-terminated,
// to `lookUp(const char* name)`, empty or not. A line longer than the buffer,
// or one that holds a zero byte, is skipped whole: the library would take a
// name cut short there, which could open a member the line does not name. Bytes
// behind the last LF are never looked up. One fixed buffer, nothing allocated.
// The bytes of a name are moved a machine word at a time, up to the first
// byte that may be a CR, an LF or a zero, which is then looked at alone.
template <typename LookUp>
void WalkListLines(const unsigned char* list, size_t size, LookUp&& lookUp) {
    char line[LIST_LINE_SIZE];
    size_t length = 0;
    bool skipLine = false;
    size_t i = 0;
    while (i < size) {
        if (size - i >= sizeof(size_t) && LIST_LINE_SIZE - 1 - length >= sizeof(size_t)) {
            size_t word;
            std::memcpy(&word, list + i, sizeof word);
            // Stored whole: the bytes behind the first marked byte are
            // written over or cut off by the closing zero.
            std::memcpy(line + length, &word, sizeof word);
            const size_t marks = BytesBelow14(word);
            if (marks == 0) {
                length += sizeof word;
                i += sizeof word;
                continue;
            }
            const unsigned plain = FirstMarkedByte(marks);
            length += plain;
            i += plain;
        }
        unsigned char c = list[i++];
        // The CR of a CR LF pair is passed over with its LF: one trip
        // through the loop a line instead of two.
        if (c == '\r' && i < size && list[i] == '\n') {
            c = list[i++];
        }
        if (c == '\n') {
            if (!skipLine) {
                line[length] = 0;
                lookUp(static_cast<const char*>(line));
            }
            length = 0;
            skipLine = false;
        } else if (c != '\r') {
            if (c != 0 && length < LIST_LINE_SIZE - 1) {
                line[length++] = static_cast<char>(c);
            } else {
                skipLine = true;
            }
        }
    }
}

#endif
