// A storm.dll that binds but fails every open: each call is refused, and
// each OpenArchive is noted (the path, one line each) in
// "failing-storm.log" in the current directory, so a test in another
// process can see the program did ask.
#include <windows.h>

extern "C" {

BOOL WINAPI FailingOpenArchive(const char* path, DWORD, DWORD, HANDLE* archive) {
    if (archive) *archive = 0;
    HANDLE log = CreateFileA("failing-storm.log", FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    if (log != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (path) WriteFile(log, path, lstrlenA(path), &written, NULL);
        WriteFile(log, "\r\n", 2, &written, NULL);
        CloseHandle(log);
    }
    return FALSE;
}

BOOL WINAPI FailingOpenFileInArchive(HANDLE, const char*, DWORD, HANDLE* file) {
    if (file) *file = 0;
    return FALSE;
}

DWORD WINAPI FailingGetArchiveFileSize(HANDLE, DWORD* high) {
    if (high) *high = 0;
    return 0;
}

BOOL WINAPI FailingReadArchiveFile(HANDLE, void*, DWORD, DWORD* read, void*) {
    if (read) *read = 0;
    return FALSE;
}

BOOL WINAPI FailingCloseArchiveFile(HANDLE) {
    return FALSE;
}

BOOL WINAPI FailingCloseArchive(HANDLE) {
    return FALSE;
}

}  // extern "C"
