// Where an archive's bytes come from. The reader core only ever asks for a
// range at an offset, so the same code serves storm.dll (Win32 files), the
// native tests and tools (files), the fuzzer and benchmarks (memory).
#ifndef STORM_BYTESOURCE_H
#define STORM_BYTESOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace storm {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The number of bytes the source holds.
    virtual uint64_t Size() const = 0;
    // Copies exactly `count` bytes starting at `offset` into `out`; false when
    // any of them is missing or cannot be read.
    virtual bool ReadAt(uint64_t offset, void* out, size_t count) = 0;
};

// Bytes already in memory; the caller keeps them alive.
class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, size_t length) : bytes(static_cast<const uint8_t*>(data)), size(length) {}
    uint64_t Size() const override { return size; }
    bool ReadAt(uint64_t offset, void* out, size_t count) override;

private:
    const uint8_t* bytes;
    size_t size;
};

// A file opened for reading, for native use: through a POSIX descriptor,
// each range with one pread (no seek, no copy through a stream buffer),
// and through the C library where there is none.
class FileSource : public ByteSource {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool Open(const char* path);
    uint64_t Size() const override { return size; }
    bool ReadAt(uint64_t offset, void* out, size_t count) override;

private:
#ifdef _WIN32
    std::FILE* file = nullptr;
#else
    int fd = -1;
#endif
    uint64_t size = 0;
};

}  // namespace storm

#endif
