// The lines of a list file as the archive context looks them up. No Win32
// in it, so the list-walk fuzzer runs this very code natively.
#ifndef ARCHIVE_LISTLINES_H
#define ARCHIVE_LISTLINES_H

#include <cstddef>

// One list line: at most 299 name bytes and the closing zero.
enum { LIST_LINE_SIZE = 300 };

// One pass over `size` bytes of a list. Every byte but CR and LF joins the
// line, whatever its value; CR is dropped; LF hands the line, zero-terminated,
// to `lookUp(const char* name)`, empty or not. A line longer than the buffer,
// or one that holds a zero byte, is skipped whole: the library would take a
// name cut short there, which could open a member the line does not name. Bytes
// behind the last LF are never looked up. One fixed buffer, nothing allocated.
template <typename LookUp>
void WalkListLines(const unsigned char* list, size_t size, LookUp&& lookUp)
{
    char line[LIST_LINE_SIZE];
    size_t length = 0;
    bool skipLine = false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char byte = list[i];
        if (byte == '\n') {
            if (!skipLine) {
                line[length] = 0;
                lookUp(static_cast<const char*>(line));
            }
            length = 0;
            skipLine = false;
        } else if (byte != '\r') {
            if (byte != 0 && length < LIST_LINE_SIZE - 1)
                line[length++] = static_cast<char>(byte);
            else
                skipLine = true;
        }
    }
}

#endif
