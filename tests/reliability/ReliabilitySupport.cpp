// The Windows reliability tests' helpers (see ReliabilitySupport.h).
#include "tests/reliability/ReliabilitySupport.h"

namespace reliability {
namespace {

// Handle values are multiples of 4, given out from the lowest free one; a
// test process holds far fewer than this (a leak of a thousand included).
const ULONG_PTR kHighestHandleValue = 0x4000;

template <typename Proc> bool Bind(HMODULE module, WORD ordinal, Proc* proc) {
    FARPROC found = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    *proc = reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(found));
    return found != NULL;
}

}  // namespace

std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    const std::string program(path, length);
    return program.substr(0, program.find_last_of('\\'));
}

ScratchFolder::ScratchFolder(const char* purpose) {
    static int number = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    path = std::string(temp) + "lindrel-" + purpose + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++number);
    RemoveTree(path);  // left by a run that died under the same process number
    CreateDirectoryA(path.c_str(), NULL);
    char longPath[MAX_PATH];
    if (GetLongPathNameA(path.c_str(), longPath, MAX_PATH)) path = longPath;
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    previous = current;
    SetCurrentDirectoryA(path.c_str());
}

ScratchFolder::~ScratchFolder() {
    SetCurrentDirectoryA(previous.c_str());
    RemoveTree(path);
}

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

bool WriteDiskFile(const std::string& path, const void* bytes, size_t size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = size == 0 || (WriteFile(file, bytes, DWORD(size), &written, NULL) && written == size);
    CloseHandle(file);
    return ok;
}

bool WriteDiskFile(const std::string& path, const Bytes& bytes) {
    return WriteDiskFile(path, bytes.data(), bytes.size());
}

bool WriteDiskFile(const std::string& path, const std::string& text) {
    return WriteDiskFile(path, text.data(), text.size());
}

bool ReadDiskFile(const std::string& path, Bytes* bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(file, NULL);
    bytes->assign(size, 0);
    DWORD read = 0;
    const bool ok = size == 0 || (ReadFile(file, bytes->data(), size, &read, NULL) && read == size);
    CloseHandle(file);
    return ok;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int OpenHandleCount() {
    int count = 0;
    for (ULONG_PTR value = 4; value < kHighestHandleValue; value += 4) {
        DWORD flags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

size_t HeapBusyBytes() {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    size_t busy = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = NULL;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return busy;
}

bool StormLibrary::Load(const std::string& path) {
    module = LoadLibraryA(path.c_str());
    return module && Bind(module, 266, &openArchive) && Bind(module, 268, &openFileInArchive) &&
           Bind(module, 265, &getArchiveFileSize) && Bind(module, 269, &readArchiveFile) &&
           Bind(module, 253, &closeArchiveFile) && Bind(module, 252, &closeArchive);
}

StormLibrary::~StormLibrary() {
    if (module) FreeLibrary(module);
}

}  // namespace reliability
