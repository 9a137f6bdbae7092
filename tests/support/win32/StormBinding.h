// storm.dll loaded with LoadLibraryA and its six entry points bound by
// ordinal with GetProcAddress, as the application binds them, for the tests
// that call the library directly.
#ifndef TESTS_SUPPORT_WIN32_STORMBINDING_H
#define TESTS_SUPPORT_WIN32_STORMBINDING_H

#include <windows.h>

#include "archive/StormEntryPoints.h"

#include <string>

namespace testsupport {

struct StormBinding {
    StormBinding() = default;
    ~StormBinding();
    // Loads `path` and binds all six; false when the library or any of
    // them is missing.
    bool Load(const std::string& path);
    // What the library exports at `ordinal`, null when nothing.
    FARPROC Entry(WORD ordinal) const;

    HMODULE module = NULL;
    OpenArchiveProc openArchive = nullptr;
    OpenFileInArchiveProc openFileInArchive = nullptr;
    GetArchiveFileSizeProc getArchiveFileSize = nullptr;
    ReadArchiveFileProc readArchiveFile = nullptr;
    CloseArchiveFileProc closeArchiveFile = nullptr;
    CloseArchiveProc closeArchive = nullptr;

private:
    StormBinding(const StormBinding&);
    StormBinding& operator=(const StormBinding&);
};

}  // namespace testsupport

#endif
