// Helpers of the Windows reliability tests: text files written whole, and
// the two measures of what a process holds that work the same on Windows and
// under Wine: its open handles and the busy bytes of its heaps.
#ifndef TESTS_RELIABILITY_RELIABILITYSUPPORT_H
#define TESTS_RELIABILITY_RELIABILITYSUPPORT_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

// Writes `text` as the whole file (a list of any bytes, 100 MiB included).
bool WriteTextFile(const std::string& path, const std::string& text);

// Handles open in this process, counted by asking the system about every
// handle value in turn (GetProcessHandleCount answers 0 under Wine).
int OpenHandleCount();

// Bytes in busy blocks over all of this process's heaps.
size_t HeapBusyBytes();

}  // namespace reliability

#endif
