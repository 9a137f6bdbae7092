// A program that check-imports.sh must refuse: it calls a kernel32 function
// of Vista and later, and it is linked for a newer subsystem version.
#include <windows.h>

int main() { return GetTickCount64() == 0 ? 1 : 0; }
