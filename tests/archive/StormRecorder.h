// What the archive tests and the recording storm.dll double share: the
// script the double follows and the log of every call it receives, which
// lives in the test so that it outlives the double's unloading.
#ifndef TESTS_ARCHIVE_STORMRECORDER_H
#define TESTS_ARCHIVE_STORMRECORDER_H

#include <windows.h>

enum RecordedCallKind {
    CALL_OPEN_ARCHIVE = 1,
    CALL_OPEN_FILE_IN_ARCHIVE,
    CALL_GET_ARCHIVE_FILE_SIZE,
    CALL_READ_ARCHIVE_FILE,
    CALL_CLOSE_ARCHIVE_FILE,
    CALL_CLOSE_ARCHIVE,
    CALL_UNLOADED,  // not a call: the double was unloaded (FreeLibrary)
};

enum {
    RECORDED_TEXT_SIZE = 1024,
    RECORDER_MAX_CALLS = 512,
    RECORDER_MAX_NAMES = 16,
    RECORDER_MAX_FILES = 256,
    RECORDER_MAX_ARCHIVES = 16,
};

// The value a failed OpenFileInArchive leaves in the caller's location,
// which the caller must not take for a handle.
#define RECORDER_FAILED_LOOKUP_JUNK ((HANDLE)0xBAADF00D)

struct RecorderScript {
    const char* heldNames[RECORDER_MAX_NAMES];  // names OpenFileInArchive finds
    int heldCount;
    BOOL openArchiveResult;  // what a successful OpenArchive returns
    BOOL openFileResult;     // what a successful OpenFileInArchive returns
    const char* missingArchive;  // OpenArchive fails for it, and for ""
};

struct RecordedCall {
    int kind;
    DWORD args[5];      // every argument as its 32-bit value
    DWORD result;
    char text[RECORDED_TEXT_SIZE];  // the path or name argument, cut to fit
    DWORD textLength;   // its full length
    int knownHandle;    // the handle argument is one the double gave out and has not closed
    HANDLE handleGiven; // what a successful open stored in the caller's location
};

struct RecorderLog {
    RecorderScript script;
    int callCount;
    int overflowed;
    RecordedCall calls[RECORDER_MAX_CALLS];
};

// Exported by name from the double: from now on follow `log->script` and
// record into `log`.
typedef void(WINAPI* RecorderAttachProc)(RecorderLog* log);

#endif
