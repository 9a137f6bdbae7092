// The least any reader does to open an archive through Win32: CreateFileA,
// ReadFile of both tables into fresh buffers, and their decryption. The
// floor of OpenArchive, and the archive's part of the floor of a list walk
// that opens its archive.
#ifndef BENCH_WIN32_TABLEREAD_H
#define BENCH_WIN32_TABLEREAD_H

#include "bench/BenchFloors.h"

#include <windows.h>

#include <string>

namespace bench {

// `bytes` bytes of `file` from `position`; false when fewer come.
bool ReadSpan(HANDLE file, uint64_t position, void* out, DWORD bytes);

class TableRead {
public:
    TableRead() = default;
    TableRead(const TableRead&) = delete;
    TableRead& operator=(const TableRead&) = delete;
    ~TableRead() { Release(); }

    // Ends the program when the file or its tables cannot be read.
    void Read(const std::string& path, const TableSpans& spans);
    // The file and the buffers back, for the untimed part of a round.
    void Release();
    // The decrypted hash table, once read.
    const uint8_t* Hash() const { return hash_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint8_t* hash_ = nullptr;
    uint8_t* block_ = nullptr;
};

// Where the tables of the archive at `path` lie, read once beforehand with
// the reader core; ends the program when it does not open.
TableSpans SpansOf(const std::string& path);

}  // namespace bench

#endif
