// An archive file read through Win32 files, for storm.dll: opened with
// sharing for read, read at an offset in as few calls as the system allows.
#ifndef STORM_DLL_WIN32FILESOURCE_H
#define STORM_DLL_WIN32FILESOURCE_H

#include "storm/ByteSource.h"

#include <windows.h>

namespace storm {

class Win32FileSource : public ByteSource {
public:
    Win32FileSource() = default;
    ~Win32FileSource() override;
    Win32FileSource(const Win32FileSource&) = delete;
    Win32FileSource& operator=(const Win32FileSource&) = delete;

    bool Open(const char* path);
    uint64_t Size() const override { return size; }
    bool ReadAt(uint64_t offset, void* out, size_t count) override;

private:
    HANDLE file = INVALID_HANDLE_VALUE;
    uint64_t size = 0;
    uint64_t position = 0;  // where the file pointer stands, to skip needless seeks
};

}  // namespace storm

#endif
