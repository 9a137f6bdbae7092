// The memory and file sources.
#include "storm/ByteSource.h"

#include <sys/stat.h>
#include <sys/types.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstring>

namespace storm {

bool MemorySource::ReadAt(uint64_t offset, void* out, size_t count) {
    if (offset > size || size - offset < count) {
        return false;
    }
    if (count != 0) {
        std::memcpy(out, bytes + offset, count);
    }
    return true;
}

#ifdef _WIN32

namespace {

bool SeekTo(std::FILE* file, uint64_t offset) {
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

// The file's size from its directory entry: seeking to the end would make
// the C library read the last block to fill its buffer.
bool SizeOf(std::FILE* file, uint64_t* size) {
    struct _stati64 info;
    if (_fstati64(_fileno(file), &info) != 0 || info.st_size < 0) {
        return false;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

}  // namespace

FileSource::~FileSource() {
    if (file) {
        std::fclose(file);
    }
}

bool FileSource::Open(const char* path) {
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    size = 0;
    file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    if (!SizeOf(file, &size)) {
        std::fclose(file);
        file = nullptr;
        size = 0;
        return false;
    }
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* out, size_t count) {
    if (!file || offset > size || size - offset < count) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (!SeekTo(file, offset)) {
        return false;
    }
    return std::fread(out, 1, count, file) == count;
}

#else

FileSource::~FileSource() {
    if (fd >= 0) {
        close(fd);
    }
}

bool FileSource::Open(const char* path) {
    if (fd >= 0) {
        close(fd);
    }
    size = 0;
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0) {
        close(fd);
        fd = -1;
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* out, size_t count) {
    if (fd < 0 || offset > size || size - offset < count) {
        return false;
    }
    // pread gives fewer bytes than asked only when interrupted or at the
    // file's end (which a file that shrank since Open may have moved).
    uint8_t* to = static_cast<uint8_t*>(out);
    while (count != 0) {
        const ssize_t got = pread(fd, to, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        to += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
    }
    return true;
}

#endif

}  // namespace storm
