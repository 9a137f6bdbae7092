// Win32 file reads for storm.dll. SetFilePointer with a high word, not its
// newer forms, so the library also runs on the oldest systems we name.
#include "storm/dll/Win32FileSource.h"

namespace storm {

Win32FileSource::~Win32FileSource() {
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
}

bool Win32FileSource::Open(const char* path) {
    file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    // A low word of 0xFFFFFFFF is also the true one for a file of 4 GiB less one byte, so the last
    // error decides.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return false;
    }
    size = uint64_t(high) << 32 | low;
    position = 0;
    return true;
}

bool Win32FileSource::ReadAt(uint64_t offset, void* out, size_t count) {
    // With the offset checked first, the subtraction cannot wrap: at size 100 and offset 90, ten
    // bytes pass and eleven are refused.
    if (file == INVALID_HANDLE_VALUE || offset > size || size - offset < count) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (offset != position) {
        LONG high = LONG(offset >> 32);
        // 0xFFFFFFFF can be a valid low word here too, so an older error must not be left to look
        // like this call's.
        SetLastError(NO_ERROR);
        const DWORD low = SetFilePointer(file, LONG(uint32_t(offset)), &high, FILE_BEGIN);
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
            // No offset within the file equals this value, so the next read seeks afresh.
            position = ~uint64_t(0);
            return false;
        }
        position = offset;
    }
    uint8_t* to = static_cast<uint8_t*>(out);
    size_t left = count;
    while (left != 0) {
        DWORD got = 0;
        // Success with zero bytes means the file ended early; without this test the loop would not
        // finish.
        if (!ReadFile(file, to, DWORD(left), &got, nullptr) || got == 0) {
            position = ~uint64_t(0);
            return false;
        }
        to += got;
        left -= got;
        position += got;
    }
    return true;
}

}  // namespace storm
