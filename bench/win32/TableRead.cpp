// Reading and decrypting an archive's two tables through Win32.
#include "bench/win32/TableRead.h"

#include "bench/BenchTiming.h"
#include "storm/ByteSource.h"
#include "storm/MpqArchive.h"

namespace bench {

// SpansOf locates the tables once, Read then opens the file and fills and decrypts both buffers
// through ReadSpan, and Release must come before the next Read, which overwrites the handle and
// pointers.
bool ReadSpan(HANDLE file, uint64_t position, void* out, DWORD bytes) {
    LONG high = LONG(position >> 32);
    // The failure value is also a valid low half: position 0x1FFFFFFFF gives high 1 and low
    // 0xFFFFFFFF, so only the last error tells them apart.
    if (SetFilePointer(file, LONG(uint32_t(position)), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return false;
    DWORD got = 0;
    // ReadFile also succeeds at the file's end with fewer bytes, hence the count check.
    return ReadFile(file, out, bytes, &got, NULL) && got == bytes;
}

void TableRead::Read(const std::string& path, const TableSpans& spans) {
    file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    hash_ = new uint8_t[spans.hashBytes];
    block_ = new uint8_t[spans.blockBytes];
    const bool good = file_ != INVALID_HANDLE_VALUE && ReadSpan(file_, spans.hashPosition, hash_, DWORD(spans.hashBytes)) &&
                      ReadSpan(file_, spans.blockPosition, block_, DWORD(spans.blockBytes));
    if (!good) Fail("cannot read the tables of " + path);
    DecryptTables(hash_, size_t(spans.hashBytes), block_, size_t(spans.blockBytes));
}

void TableRead::Release() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    // Resetting the members makes a second Release harmless, as when the destructor follows an
    // explicit one.
    file_ = INVALID_HANDLE_VALUE;
    delete[] hash_;
    delete[] block_;
    hash_ = nullptr;
    block_ = nullptr;
}

TableSpans SpansOf(const std::string& path) {
    storm::FileSource source;
    storm::Archive archive;
    TableSpans spans;
    if (!source.Open(path.c_str()) || !archive.Open(&source) || !FindTableSpans(source, archive, &spans))
        Fail("cannot open " + path);
    return spans;
}

}  // namespace bench
