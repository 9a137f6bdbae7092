// The shared test helpers (see TestSupport.h). The scratch folder works
// through Win32 on Windows, where a test may leave read-only files, and
// through std::filesystem elsewhere.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <filesystem>
#include <system_error>
#endif

namespace testsupport {

namespace {

#ifdef _WIN32
// Builds archive members, gives a test a working directory of its own and reads files back. The
// ScratchFolder constructor clears and makes a uniquely named folder, saves the current directory
// and enters the new one; the destructor goes back and then deletes the tree. The current
// directory belongs to the whole process, so scratch folders that overlap must end in the reverse
// order of their making.
const char SEPARATOR = '\\';

// Works depth first, since RemoveDirectoryA takes only an empty folder. Results are ignored: a
// missing folder passes quietly, and a file that cannot be deleted stays behind with its parents.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Following "." would recurse without end and ".." would climb out of the folder. In a
            // do-while, `continue` still runs FindNextFileA.
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                // DeleteFileA refuses a read-only file, so the attributes are reset first.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        // Closed before the removal below, as an open search can keep the folder in use.
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}
#else
const char SEPARATOR = '/';
#endif

}  // namespace

mpqwriter::Member MakeMember(const std::string& name, std::vector<uint8_t> data, mpqwriter::Packing packing) {
    mpqwriter::Member member;
    member.name = name;
    member.data = std::move(data);
    member.packing = packing;
    return member;
}

#ifdef _WIN32
ScratchFolder::ScratchFolder(const char* purpose) {
    // Shared by all scratch folders of the process: for purpose "x" in process 120 the second
    // folder made ends in "x-120-2".
    static int number = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    path = std::string(temp) + "lindrel-" + purpose + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++number);
    RemoveTree(path);  // left by a run that died under the same process number
    if (!CreateDirectoryA(path.c_str(), NULL)) {
        ADD_FAILURE() << "cannot make " << path;
    }
    // GetTempPathA may give a short form; the dialogs and the list give long ones.
    char longPath[MAX_PATH];
    // Comes after the folder is made, because GetLongPathNameA resolves only paths that exist.
    if (GetLongPathNameA(path.c_str(), longPath, MAX_PATH)) {
        path = longPath;
    }
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    previous = current;
    if (!SetCurrentDirectoryA(path.c_str())) {
        ADD_FAILURE() << "cannot enter " << path;
    }
}

ScratchFolder::~ScratchFolder() {
    // A folder that is the current directory cannot be removed.
    SetCurrentDirectoryA(previous.c_str());
    RemoveTree(path);
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    const std::string program(path, length);
    return program.substr(0, program.find_last_of('\\'));
}
#else
ScratchFolder::ScratchFolder(const char* purpose) {
    static int number = 0;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error) /
        ("lindrel-" + std::string(purpose) + "-" + std::to_string(getpid()) + "-" + std::to_string(++number));
    path = folder.string();
    std::filesystem::remove_all(folder, error);  // left by a run that died under the same process number
    if (!std::filesystem::create_directory(folder, error)) {
        ADD_FAILURE() << "cannot make " << path << ": " << error.message();
    }
    previous = std::filesystem::current_path(error).string();
    // Success clears `error`, so the check below speaks of this step alone.
    std::filesystem::current_path(folder, error);
    if (error) {
        ADD_FAILURE() << "cannot enter " << path << ": " << error.message();
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code error;
    std::filesystem::current_path(previous, error);
    std::filesystem::remove_all(path, error);
}
#endif

std::string ScratchFolder::File(const std::string& name) const {
    return path + SEPARATOR + name;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    uint8_t chunk[65536];
    size_t got;
    // Reads until fread gives 0, which means either the end or an error; ferror then tells them
    // apart. A file of 70000 bytes comes as 65536, 4464 and 0. After an error `bytes` keeps what
    // was read before it.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    const bool whole = !std::ferror(file);
    std::fclose(file);
    return whole;
}

}  // namespace testsupport
