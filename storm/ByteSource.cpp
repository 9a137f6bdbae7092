// The memory and C-library file sources.
#include "storm/ByteSource.h"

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

bool SeekToEnd(std::FILE* file, uint64_t* size) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    const __int64 end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(file);
#endif
    if (end < 0) return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

}  // namespace

bool MemorySource::ReadAt(uint64_t offset, void* out, size_t count) {
    if (offset > size_ || size_ - offset < count) return false;
    if (count != 0) std::memcpy(out, bytes_ + offset, count);
    return true;
}

FileSource::~FileSource() {
    if (file_) std::fclose(file_);
}

bool FileSource::Open(const char* path) {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    size_ = 0;
    file_ = std::fopen(path, "rb");
    if (!file_) return false;
    if (!SeekToEnd(file_, &size_)) {
        std::fclose(file_);
        file_ = nullptr;
        size_ = 0;
        return false;
    }
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* out, size_t count) {
    if (!file_ || offset > size_ || size_ - offset < count) return false;
    if (count == 0) return true;
    if (!SeekTo(file_, offset)) return false;
    return std::fread(out, 1, count, file_) == count;
}

}  // namespace storm
