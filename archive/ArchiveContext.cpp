// The archive context: binds storm.dll by ordinal, opens one archive, walks
// the list file against it and keeps every member found open in a chain.
#include "archive/ArchiveContext.h"

#include "archive/ListLines.h"
#include "archive/StormFileRecord.h"

#include <new>

namespace {

const char DEFAULT_LIST_NAME[] = "\\ve_rure.txt";

// Stands in for the head cell when the heap cannot give one, so that the
// file list still reads "no member" after such an open.
HANDLE noMemberCell = nullptr;

// Copies `text` with its zero into `out` only when it fits in `size` bytes
// (every buffer here is far below wsprintfA's limit of 1024); returns 0 (and
// leaves `out` empty) when it would not.
int CopyWhole(char* out, DWORD size, const char* text) {
    if (static_cast<DWORD>(lstrlenA(text)) >= size) {
        out[0] = 0;
        return 0;
    }
    wsprintfA(out, "%s", text);
    return 1;
}

// "storm.dll lacks ordinal N." into `out`, which holds at least 40 bytes.
void DescribeMissingOrdinal(char* out, WORD ordinal) {
    wsprintfA(out, "storm.dll lacks ordinal %u.", static_cast<unsigned>(ordinal));
}

}  // namespace

ArchiveContext::ArchiveContext()
    : listPath(),
      archivePath(),
      archiveFullPath(),
      isOpen(0),
      lastFileCell(nullptr),
      openFileCount(0),
      stormModule(nullptr),
      archiveCell(nullptr),
      openArchive(nullptr),
      openFileInArchive(nullptr),
      getArchiveFileSize(nullptr),
      readArchiveFile(nullptr),
      closeArchiveFile(nullptr),
      closeArchive(nullptr),
      loadProblem() {
    Load();
}

ArchiveContext::~ArchiveContext() {
    Unload();
}

int ArchiveContext::Load() {
    isOpen = 0;
    loadProblem[0] = 0;
    BuildDefaultListPath();

    stormModule = LoadLibraryA("storm.dll");
    if (!stormModule) {
        CopyWhole(loadProblem, sizeof loadProblem, "storm.dll was not found or could not be loaded.");
        return 0;
    }
    return BindOrdinal(ORDINAL_OPEN_ARCHIVE, &openArchive) &&
           BindOrdinal(ORDINAL_OPEN_FILE_IN_ARCHIVE, &openFileInArchive) &&
           BindOrdinal(ORDINAL_GET_ARCHIVE_FILE_SIZE, &getArchiveFileSize) &&
           BindOrdinal(ORDINAL_READ_ARCHIVE_FILE, &readArchiveFile) &&
           BindOrdinal(ORDINAL_CLOSE_ARCHIVE_FILE, &closeArchiveFile) &&
           BindOrdinal(ORDINAL_CLOSE_ARCHIVE, &closeArchive);
}

// The current directory with "\ve_rure.txt" behind it; at a drive's root
// that gives two backslashes in a row, which Windows accepts. When there is
// no current directory to read, or it is too long to leave room for the
// name, the path is empty (an open that fails, so no list) rather than the
// bare name at the drive's root, one cut short or one past the buffer.
void ArchiveContext::BuildDefaultListPath() {
    const DWORD length = GetCurrentDirectoryA(ARCHIVE_PATH_SIZE, listPath);
    if (length == 0 || length + sizeof DEFAULT_LIST_NAME > ARCHIVE_PATH_SIZE) {
        listPath[0] = 0;
        return;
    }
    wsprintfA(listPath + length, "%s", DEFAULT_LIST_NAME);
}

template <typename Proc>
int ArchiveContext::BindOrdinal(WORD ordinal, Proc* entryPoint) {
    FARPROC found = GetProcAddress(stormModule, MAKEINTRESOURCEA(ordinal));
    if (!found) {
        DescribeMissingOrdinal(loadProblem, ordinal);
        return 0;
    }
    // Through the generic function type, which converts to any other.
    *entryPoint = reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(found));
    return 1;
}

int ArchiveContext::IsBound() const {
    return openArchive && openFileInArchive && getArchiveFileSize && readArchiveFile && closeArchiveFile &&
           closeArchive;
}

void ArchiveContext::ForgetEntryPoints() {
    openArchive = nullptr;
    openFileInArchive = nullptr;
    getArchiveFileSize = nullptr;
    readArchiveFile = nullptr;
    closeArchiveFile = nullptr;
    closeArchive = nullptr;
}

int ArchiveContext::OpenWithList(LPCSTR path) {
    // A path that does not fit is not cut (that could name another archive):
    // the stored path is left empty and the open fails.
    if (path) {
        CopyWhole(archivePath, ARCHIVE_PATH_SIZE, path);
        KeepFullPath();
    }
    CloseAll();
    openFileCount = 0;
    if (!AllocateCells() || !IsBound()) {
        return 0;
    }

    int opened = openArchive(path ? archivePath : archiveFullPath, 0, 0, archiveCell);
    if (!opened) {
        return 0;
    }

    HANDLE list =
        CreateFileA(listPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (list == INVALID_HANDLE_VALUE) {
        closeArchive(*archiveCell);
        return 0;
    }
    DWORD size = GetFileSize(list, nullptr);
    // A list of 0 bytes cannot be mapped and so fails here too.
    HANDLE mapping = CreateFileMappingA(list, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const BYTE* view =
        mapping ? static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : nullptr;
    if (!view) {
        if (mapping) {
            CloseHandle(mapping);
        }
        CloseHandle(list);
        closeArchive(*archiveCell);
        return 0;
    }

    int result = LookUpListedNames(view, size, opened);

    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(list);
    isOpen = 1;
    return result;
}

// The full path that archivePath names against the current directory of
// this moment; empty when there is none or it does not fit.
void ArchiveContext::KeepFullPath() {
    archiveFullPath[0] = 0;
    if (archivePath[0] == 0) {
        return;
    }
    char* namePart = nullptr;
    const DWORD length = GetFullPathNameA(archivePath, ARCHIVE_PATH_SIZE, archiveFullPath, &namePart);
    if (length == 0 || length >= ARCHIVE_PATH_SIZE) {
        archiveFullPath[0] = 0;
    }
}

// Both cells, each holding 0 to begin with. When the heap fails, whatever
// was had goes back and the head cell is the shared empty one.
int ArchiveContext::AllocateCells() {
    archiveCell = new (std::nothrow) HANDLE(nullptr);
    lastFileCell = new (std::nothrow) HANDLE(nullptr);
    if (archiveCell && lastFileCell) {
        return 1;
    }
    ReleaseCells();
    lastFileCell = &noMemberCell;
    return 0;
}

void ArchiveContext::ReleaseCells() {
    delete archiveCell;
    archiveCell = nullptr;
    if (lastFileCell != &noMemberCell) {
        delete lastFileCell;
    }
    lastFileCell = nullptr;
}

// One pass over the mapped list (WalkListLines says which lines are looked
// up). Returns the result of the last lookup, or `resultWithoutLines` when
// there was none.
int ArchiveContext::LookUpListedNames(const BYTE* list, DWORD size, int resultWithoutLines) {
    HANDLE archive = *archiveCell;
    HANDLE head = nullptr;
    int result = resultWithoutLines;
    WalkListLines(list, size, [&](const char* name) {
        result = openFileInArchive(archive, name, 0, lastFileCell);
        if (result) {
            head = *lastFileCell;
            ++openFileCount;
        }
    });
    // A failed lookup may leave anything in the cell.
    *lastFileCell = head;
    return result;
}

// Without all six entry points no member can be open, so nothing is asked.
DWORD ArchiveContext::QueryFileSize(HANDLE file) {
    if (!IsBound()) {
        return 0;
    }
    return getArchiveFileSize(file, nullptr);
}

DWORD ArchiveContext::ReadWholeFile(HANDLE file, void* buffer, DWORD count) {
    if (!IsBound()) {
        return 0;
    }
    DWORD read = 0;
    if (!readArchiveFile(file, buffer, count, &read, nullptr)) {
        return 0;
    }
    return read;
}

// Members newest first along nextFile (read before each close, since the
// record goes with it), then the archive. The cells of a failed open, which
// left nothing open, go here too.
void ArchiveContext::CloseAll() {
    if (isOpen) {
        HANDLE file = *lastFileCell;
        while (openFileCount > 0) {
            HANDLE next = static_cast<const StormFileRecord*>(file)->nextFile;
            closeArchiveFile(file);
            --openFileCount;
            file = next;
        }
        closeArchive(*archiveCell);
    }
    ReleaseCells();
    isOpen = 0;
}

// After this no entry point is left to call into the freed library, and a
// second Unload (the destructor's) frees nothing twice.
void ArchiveContext::Unload() {
    CloseAll();
    if (stormModule) {
        FreeLibrary(stormModule);
    }
    stormModule = nullptr;
    ForgetEntryPoints();
}
