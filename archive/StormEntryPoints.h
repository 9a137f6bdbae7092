// storm.dll's entry points as Lindrel calls them: the function types and the
// ordinals they are exported by. ArchiveContext binds them; tests that call
// storm.dll directly bind the same ones.
#ifndef ARCHIVE_STORMENTRYPOINTS_H
#define ARCHIVE_STORMENTRYPOINTS_H

#include <windows.h>

typedef BOOL(WINAPI* OpenArchiveProc)(LPCSTR path, DWORD, DWORD, HANDLE* archive);
typedef BOOL(WINAPI* OpenFileInArchiveProc)(HANDLE archive, LPCSTR name, DWORD, HANDLE* file);
typedef DWORD(WINAPI* GetArchiveFileSizeProc)(HANDLE file, DWORD* high);
typedef BOOL(WINAPI* ReadArchiveFileProc)(HANDLE file, void* buffer, DWORD wanted, DWORD* read,
                                          void* overlapped);
typedef BOOL(WINAPI* CloseArchiveFileProc)(HANDLE file);
typedef BOOL(WINAPI* CloseArchiveProc)(HANDLE archive);

enum StormOrdinal {
    ORDINAL_CLOSE_ARCHIVE = 252,
    ORDINAL_CLOSE_ARCHIVE_FILE = 253,
    ORDINAL_GET_ARCHIVE_FILE_SIZE = 265,
    ORDINAL_OPEN_ARCHIVE = 266,
    ORDINAL_OPEN_FILE_IN_ARCHIVE = 268,
    ORDINAL_READ_ARCHIVE_FILE = 269,
};

#endif
