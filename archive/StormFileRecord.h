// What a storm.dll file handle points to. The library owns the record; the
// application only reads nextFile and fileName, and only while the member is
// open (between a successful OpenFileInArchive and its CloseArchiveFile).
#ifndef ARCHIVE_STORMFILERECORD_H
#define ARCHIVE_STORMFILERECORD_H

#include <windows.h>

struct StormFileRecord {
    DWORD reserved;    // bytes 0..3: the library's own, never read here
    HANDLE nextFile;   // the handle of the previous successful open on the same archive
    char fileName[1];  // the name as it was opened, zero-terminated, inline
};

#endif
