// The memory and C-library file sources.
#include "storm/ByteSource.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>

namespace storm {
namespace {

bool SeekTo(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// The file's size from its directory entry: seeking to the end would make
// the C library read the last block to fill its buffer.
bool SizeOf(std::FILE* file, uint64_t* size) {
#ifdef _WIN32
    struct _stati64 info;
    if (_fstati64(_fileno(file), &info) != 0 || info.st_size < 0)
        return false;
#else
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || info.st_size < 0)
        return false;
#endif
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

}  // namespace

bool MemorySource::ReadAt(uint64_t offset, void* out, size_t count) {
    if (offset > size_ || size_ - offset < count)
        return false;
    if (count != 0)
        std::memcpy(out, bytes_ + offset, count);
    return true;
}

FileSource::~FileSource() {
    if (file_)
        std::fclose(file_);
}

bool FileSource::Open(const char* path) {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    size_ = 0;
    file_ = std::fopen(path, "rb");
    if (!file_)
        return false;
    if (!SizeOf(file_, &size_)) {
        std::fclose(file_);
        file_ = nullptr;
        size_ = 0;
        return false;
    }
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* out, size_t count) {
    if (!file_ || offset > size_ || size_ - offset < count)
        return false;
    if (count == 0)
        return true;
    if (!SeekTo(file_, offset))
        return false;
    return std::fread(out, 1, count, file_) == count;
}

}  // namespace storm
