// Holds a file open without sharing, as another program may, until told to
// let go: the hostile-list tests' "list locked by another process".
// Usage: reliability_file_holder <path> <ready event> <release event>
// (the events as inherited handle values).
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    HANDLE ready = reinterpret_cast<HANDLE>(std::strtoul(argv[2], NULL, 10));
    HANDLE release = reinterpret_cast<HANDLE>(std::strtoul(argv[3], NULL, 10));
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    SetEvent(ready);
    WaitForSingleObject(release, 120000);
    CloseHandle(file);
    return 0;
}
