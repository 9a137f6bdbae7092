// The handler libbz2 calls when built without stdio, as our Windows build
// is. It is called only when the library finds its own state inconsistent:
// a fault in the library, never in the input (bad input gives
// BZ_DATA_ERROR). It stops the program, as the library's own handler does.
#include <cstdlib>

extern "C" void bz_internal_error(int) {
    std::abort();
}
