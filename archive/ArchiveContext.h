// The binding to storm.dll and the one open archive: the list file is walked
// against it, and every listed name the archive holds stays open as a member
// in a chain (newest first, through each record's nextFile) with a count.
// Owned by the FileListView; deleting it closes everything and frees the DLL.
#ifndef ARCHIVE_ARCHIVECONTEXT_H
#define ARCHIVE_ARCHIVECONTEXT_H

#include <windows.h>

#include "archive/StormEntryPoints.h"

enum { ARCHIVE_PATH_SIZE = 300 };

// When Load returned 0 (no storm.dll, or one lacking an ordinal) no entry
// point is ever called: OpenWithList stores the path and leaves the context
// Failed with a head cell holding 0. After every OpenWithList the head cell
// can be read; the cells of a failed open are released at the next open or
// at Unload.
class ArchiveContext {
public:
    ArchiveContext();
    ~ArchiveContext();
    ArchiveContext(const ArchiveContext&) = delete;
    ArchiveContext& operator=(const ArchiveContext&) = delete;

    int Load();
    int OpenWithList(LPCSTR path);
    DWORD QueryFileSize(HANDLE file);
    DWORD ReadWholeFile(HANDLE file, void* buffer, DWORD count);
    void CloseAll();
    void Unload();

    char listPath[ARCHIVE_PATH_SIZE];
    // As given; the open that gives it hands it to storm.dll unchanged.
    char archivePath[ARCHIVE_PATH_SIZE];
    // The full path that archivePath stood for when it was given (empty when
    // it does not fit): a reopen uses it, since the open dialog may have moved
    // the current directory since.
    char archiveFullPath[ARCHIVE_PATH_SIZE];
    int isOpen;
    HANDLE* lastFileCell;
    DWORD openFileCount;
    HMODULE stormModule;
    HANDLE* archiveCell;
    OpenArchiveProc openArchive;
    OpenFileInArchiveProc openFileInArchive;
    GetArchiveFileSizeProc getArchiveFileSize;
    ReadArchiveFileProc readArchiveFile;
    CloseArchiveFileProc closeArchiveFile;
    CloseArchiveProc closeArchive;

    // Why Load returned 0, for the one start-up message; empty when bound.
    // A sentence naming "storm.dll": that it was not found, or which
    // ordinal it lacks.
    char loadProblem[128];

private:
    void BuildDefaultListPath();
    void KeepFullPath();
    template <typename Proc>
    int BindOrdinal(WORD ordinal, Proc* entryPoint);
    int IsBound() const;
    void ForgetEntryPoints();
    int AllocateCells();
    void ReleaseCells();
    int LookUpListedNames(const BYTE* list, DWORD size, int resultWithoutLines);
};

#endif
