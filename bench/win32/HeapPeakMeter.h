// Counts the bytes the C runtime's heap holds for the modules metered, and
// the most it held since the last Reset: their imports of malloc, calloc,
// realloc and free are pointed at counting forms. For peak-memory figures
// exact to the byte, where the working set is counted in pages and late.
#ifndef BENCH_WIN32_HEAPPEAKMETER_H
#define BENCH_WIN32_HEAPPEAKMETER_H

#include <windows.h>

#include <cstddef>

namespace bench {

// False when the module imports none of the four from msvcrt.dll.
bool MeterHeapOf(HMODULE module);
// From now on the count starts at 0 and the peak with it.
void ResetHeapPeakMeter();
// The most the metered modules held beyond what they held at the Reset.
double HeapPeakBytes();

}  // namespace bench

#endif
