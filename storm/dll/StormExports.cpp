// storm.dll's six entry points: a thin Win32 layer over the reader core.
// Handles are addresses of our own records, checked against the set of
// live ones before use. One lock serialises the calls; the DLL is built
// without exceptions, so none leaves an entry point, and every failure is a
// 0 result.
#include "storm/MemberReader.h"
#include "storm/MpqCrypto.h"
#include "storm/MpqArchive.h"
#include "storm/dll/HandleSet.h"
#include "storm/dll/RecordPool.h"
#include "storm/dll/Win32FileSource.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <new>

namespace {

// An open archive. It lives while its handle is open or any of its members
// is: closing the archive first leaves those members readable.
struct ArchiveState {
    storm::Win32FileSource source;
    storm::Archive archive;
    unsigned references = 1;      // the archive handle, and one per open member
    HANDLE lastOpened = nullptr;  // what the next member's nextFile gets
    storm::RecordPool records;    // the memory of its members' FileStates
};

// What a file handle points to: bytes 4..7 the handle of the previous open
// on the same archive, bytes from 8 the name as the caller passed it.
struct FileRecord {
    DWORD libraryWord;
    HANDLE nextFile;
    char fileName[1];
};
static_assert(offsetof(FileRecord, nextFile) == 4, "the application reads nextFile at byte 4");
static_assert(offsetof(FileRecord, fileName) == 8, "the application reads fileName from byte 8");

const DWORD FILE_RECORD_TAG = 0x4D505146;  // "FQPM": marks our own records

// An open member; the record the application sees stands last, so the name
// runs on past the end of the struct.
struct FileState {
    ArchiveState* archive;
    size_t bytes;         // as taken from the archive's pool
    uint32_t blockIndex;  // its block entry is made from this when the member is sized or read
    FileRecord record;
};

storm::HandleSet* liveArchives = nullptr;
storm::HandleSet* liveFiles = nullptr;
// The lock the entry points take: one word, 0 when free. A lookup of a name
// the archive lacks takes a fraction of a microsecond, so the lock must cost
// little beside it: taking it is one atomic exchange, giving it back a plain
// store with release order. The calls never take it twice, so it need not
// count.
volatile LONG exportLock = 0;

class ExportLock {
public:
    ExportLock() {
        for (unsigned tries = 0; InterlockedExchange(&exportLock, 1) != 0; ++tries) {
            Sleep(tries < 16 ? 0 : 1);
        }
    }
    ~ExportLock() { __atomic_store_n(&exportLock, 0, __ATOMIC_RELEASE); }
    ExportLock(const ExportLock&) = delete;
    ExportLock& operator=(const ExportLock&) = delete;
};

// The archive handle found live last, until it is closed: a list walk
// asks about the same archive handle for every line.
ArchiveState* lastLiveArchive = nullptr;

ArchiveState* LiveArchive(HANDLE handle) {
    if (handle && handle == lastLiveArchive) {
        return lastLiveArchive;
    }
    if (!liveArchives || !liveArchives->Contains(handle)) {
        return nullptr;
    }
    lastLiveArchive = static_cast<ArchiveState*>(handle);
    return lastLiveArchive;
}

// Every archive handle leaves the live set through here.
void ForgetArchive(HANDLE handle) {
    liveArchives->Erase(handle);
    if (handle == lastLiveArchive) {
        lastLiveArchive = nullptr;
    }
}

FileState* LiveFile(HANDLE handle) {
    if (!liveFiles || !liveFiles->Contains(handle)) {
        return nullptr;
    }
    char* record = static_cast<char*>(handle);
    return reinterpret_cast<FileState*>(record - offsetof(FileState, record));
}

void Release(ArchiveState* archive) {
    if (--archive->references == 0) {
        delete archive;
    }
}

// The block index is set once the lookup is finished.
FileState* NewFileState(ArchiveState* archive, const char* name, size_t nameLength) {
    const size_t bytes = sizeof(FileState) + nameLength;
    void* memory = archive->records.Take(bytes);
    if (!memory) {
        return nullptr;
    }
    FileState* file = static_cast<FileState*>(memory);
    file->archive = archive;
    file->bytes = bytes;
    file->blockIndex = 0;
    file->record.libraryWord = FILE_RECORD_TAG;
    file->record.nextFile = archive->lastOpened;
    std::memcpy(file->record.fileName, name, nameLength + 1);
    return file;
}

// The block goes back to the pool before the archive, which owns the
// pool, may go.
void DeleteFileState(FileState* file) {
    ArchiveState* archive = file->archive;
    archive->records.Give(file, file->bytes);
    Release(archive);
}

void CloseEverything() {
    // Members first: each holds a reference to its archive.
    for (size_t slot = 0; liveFiles && slot < liveFiles->Capacity(); ++slot) {
        HANDLE handle = const_cast<void*>(liveFiles->At(slot));
        if (!handle) {
            continue;
        }
        FileState* file = LiveFile(handle);
        liveFiles->Erase(handle);
        DeleteFileState(file);
    }
    for (size_t slot = 0; liveArchives && slot < liveArchives->Capacity(); ++slot) {
        HANDLE handle = const_cast<void*>(liveArchives->At(slot));
        if (!handle) {
            continue;
        }
        ForgetArchive(handle);
        Release(static_cast<ArchiveState*>(handle));
    }
}

}  // namespace

extern "C" {

BOOL WINAPI StormOpenArchive(const char* path, DWORD, DWORD, HANDLE* archiveOut) {
    if (!path || !archiveOut) {
        return FALSE;
    }
    *archiveOut = nullptr;
    ExportLock lock;
    if (!liveArchives) {
        return FALSE;
    }
    ArchiveState* archive = new (std::nothrow) ArchiveState;
    if (!archive) {
        return FALSE;
    }
    if (!archive->source.Open(path) || !archive->archive.Open(&archive->source) ||
        !liveArchives->Insert(archive)) {
        delete archive;
        return FALSE;
    }
    *archiveOut = archive;
    return TRUE;
}

BOOL WINAPI StormOpenFileInArchive(HANDLE archiveHandle, const char* name, DWORD, HANDLE* fileOut) {
    if (!name || !fileOut) {
        return FALSE;
    }
    *fileOut = nullptr;
    ExportLock lock;
    ArchiveState* archive = LiveArchive(archiveHandle);
    if (!archive) {
        return FALSE;
    }
    storm::PendingLookup lookup;
    if (!archive->archive.BeginLookup(name, &lookup)) {
        return FALSE;
    }
    // Most names that get this far are members: the record is made while
    // the member's hash entry comes from memory, and given back if the
    // name is not there after all.
    FileState* file = NewFileState(archive, name, std::strlen(name));
    if (!file) {
        return FALSE;
    }
    if (!archive->archive.FinishLookup(lookup, &file->blockIndex)) {
        archive->records.Give(file, file->bytes);
        return FALSE;
    }
    if (!liveFiles->Insert(&file->record)) {
        archive->records.Give(file, file->bytes);
        return FALSE;
    }
    ++archive->references;
    archive->lastOpened = &file->record;
    *fileOut = &file->record;
    return TRUE;
}

DWORD WINAPI StormGetArchiveFileSize(HANDLE fileHandle, DWORD* high) {
    if (high) {
        *high = 0;
    }
    ExportLock lock;
    const FileState* file = LiveFile(fileHandle);
    return file ? file->archive->archive.Block(file->blockIndex).size : 0;
}

// Reads min(wanted, size) bytes from the member's first byte, at every call.
BOOL WINAPI StormReadArchiveFile(HANDLE fileHandle, void* buffer, DWORD wanted, DWORD* read,
                                 void* overlapped) {
    if (!read) {
        return FALSE;
    }
    *read = 0;
    if (overlapped || (!buffer && wanted != 0)) {
        return FALSE;
    }
    ExportLock lock;
    FileState* file = LiveFile(fileHandle);
    if (!file) {
        return FALSE;
    }
    ArchiveState* archive = file->archive;
    const storm::BlockEntry block = archive->archive.Block(file->blockIndex);
    const DWORD count = wanted < block.size ? wanted : block.size;
    const storm::ReadResult result =
        storm::ReadMember(archive->source, block, archive->archive.SectorShift(), file->record.fileName,
                          static_cast<uint8_t*>(buffer), count);
    if (result != storm::ReadResult::Ok) {
        return FALSE;
    }
    *read = count;
    return TRUE;
}

BOOL WINAPI StormCloseArchiveFile(HANDLE fileHandle) {
    ExportLock lock;
    FileState* file = LiveFile(fileHandle);
    if (!file) {
        return FALSE;
    }
    liveFiles->Erase(fileHandle);
    DeleteFileState(file);
    return TRUE;
}

BOOL WINAPI StormCloseArchive(HANDLE archiveHandle) {
    ExportLock lock;
    ArchiveState* archive = LiveArchive(archiveHandle);
    if (!archive) {
        return FALSE;
    }
    ForgetArchive(archiveHandle);
    Release(archive);
    return TRUE;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        liveArchives = new (std::nothrow) storm::HandleSet;
        liveFiles = new (std::nothrow) storm::HandleSet;
        return liveArchives && liveFiles;
    case DLL_PROCESS_DETACH:
        // Unloaded while handles are still open: give back their files
        // and memory. At process exit the system does that for us.
        if (!reserved) {
            CloseEverything();
        }
        delete liveFiles;
        delete liveArchives;
        liveFiles = nullptr;
        liveArchives = nullptr;
        lastLiveArchive = nullptr;
        return TRUE;
    default:
        return TRUE;
    }
}

}  // extern "C"
