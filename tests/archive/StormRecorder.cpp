// A storm.dll double for the archive context's tests. It holds the names its
// script lists, hands out records with nextFile at byte 4 and fileName at
// byte 8, and records every call with its arguments in order. Closed records
// are kept (with nextFile spoiled) so a later use shows in the log instead of
// touching freed memory. Built several times, each time exporting a
// different set of the six ordinals.
#include "StormRecorder.h"

#include <cstddef>
#include <cstring>

namespace {

// Serves scripted opens, reads and closes from fixed static arrays and logs them to the
// RecorderLog given to RecorderAttach. Without that log, opens fail and calls go to a spare
// record. An export records its arguments first, then fills in the outcome on the same record;
// those that take a handle look it up through OpenFile or OpenArchiveOf. Slots are handed out in
// order and not reused while the module stays loaded, so a handle stands for one open only.
struct DoubleFile {
    DWORD magic;
    HANDLE nextFile;
    char fileName[RECORDED_TEXT_SIZE];
    int open;
};
// A 4-byte magic and a 4-byte handle give offsets 4 and 8. With 8-byte handles nextFile would move
// to 8, and the build stops here.
static_assert(offsetof(DoubleFile, nextFile) == 4, "nextFile at byte 4");
static_assert(offsetof(DoubleFile, fileName) == 8, "fileName at byte 8");

struct DoubleArchive {
    HANDLE newestFile;
    int open;
};

const DWORD FILE_MAGIC = 0x454C4946;
HANDLE const SPOILED_NEXT = (HANDLE)0xDDDDDDDD;

RecorderLog* attachedLog = 0;
DoubleFile files[RECORDER_MAX_FILES];
int filesGiven = 0;
DoubleArchive archives[RECORDER_MAX_ARCHIVES];
int archivesGiven = 0;

// Compares addresses without reading through the handle, so junk values can be passed in. A closed
// record gives null just as an unknown handle does.
DoubleFile* OpenFile(HANDLE handle)
{
    for (int i = 0; i < filesGiven; ++i) {
        if (handle == &files[i])
            return files[i].open ? &files[i] : 0;
    }
    return 0;
}

DoubleArchive* OpenArchiveOf(HANDLE handle)
{
    for (int i = 0; i < archivesGiven; ++i) {
        if (handle == &archives[i])
            return archives[i].open ? &archives[i] : 0;
    }
    return 0;
}

RecordedCall* Record(int kind, DWORD a0, DWORD a1, DWORD a2, DWORD a3, DWORD a4)
{
    // Callers write to the returned record without a null check, so a spare one takes the calls
    // that cannot be logged. Its contents mean nothing.
    static RecordedCall spare;
    if (!attachedLog)
        return &spare;
    if (attachedLog->callCount >= RECORDER_MAX_CALLS) {
        // callCount stays at the limit, so readers never index past the array, and the flag shows
        // that later calls were dropped.
        attachedLog->overflowed = 1;
        return &spare;
    }
    RecordedCall* call = &attachedLog->calls[attachedLog->callCount++];
    // Clearing the record lets failure paths return at once: result, handleGiven and knownHandle
    // already read as zero.
    std::memset(call, 0, sizeof *call);
    call->kind = kind;
    call->args[0] = a0;
    call->args[1] = a1;
    call->args[2] = a2;
    call->args[3] = a3;
    call->args[4] = a4;
    return call;
}

// Bounded, so that a name without its zero shows as a long one.
void KeepText(RecordedCall* call, const char* text)
{
    if (!text)
        return;
    DWORD length = 0;
    while (length < 65536 && text[length] != 0)
        ++length;
    // The full length is kept even when the text is cut to fit, so a test can still notice an
    // overlong name.
    call->textLength = length;
    DWORD kept = length < RECORDED_TEXT_SIZE - 1 ? length : RECORDED_TEXT_SIZE - 1;
    std::memcpy(call->text, text, kept);
    call->text[kept] = 0;
}

// The match is exact, including case and backslashes.
int Holds(const char* name)
{
    if (!attachedLog)
        return 0;
    for (int i = 0; i < attachedLog->script.heldCount && i < RECORDER_MAX_NAMES; ++i) {
        if (std::strcmp(attachedLog->script.heldNames[i], name) == 0)
            return 1;
    }
    return 0;
}

DWORD Value(const void* p)
{
    return (DWORD)(UINT_PTR)p;
}

}  // namespace

extern "C" {

void WINAPI RecorderAttach(RecorderLog* attached)
{
    attachedLog = attached;
}

BOOL WINAPI DoubleOpenArchive(LPCSTR path, DWORD a1, DWORD a2, HANDLE* archive)
{
    RecordedCall* call = Record(CALL_OPEN_ARCHIVE, Value(path), a1, a2, Value(archive), 0);
    KeepText(call, path);
    // Testing attachedLog here also covers the script reads below. A failed open leaves the
    // caller's archive handle untouched, unlike a failed member lookup, which overwrites the file
    // handle with junk.
    int missing = !attachedLog || !path || path[0] == 0
        || (attachedLog->script.missingArchive && std::strcmp(path, attachedLog->script.missingArchive) == 0);
    if (missing || archivesGiven >= RECORDER_MAX_ARCHIVES)
        return 0;
    DoubleArchive* opened = &archives[archivesGiven++];
    opened->newestFile = 0;
    opened->open = 1;
    *archive = opened;
    call->handleGiven = opened;
    call->result = attachedLog->script.openArchiveResult;
    return attachedLog->script.openArchiveResult;
}

BOOL WINAPI DoubleOpenFileInArchive(HANDLE archive, LPCSTR name, DWORD a2, HANDLE* file)
{
    RecordedCall* call = Record(CALL_OPEN_FILE_IN_ARCHIVE, Value(archive), Value(name), a2, Value(file), 0);
    KeepText(call, name);
    DoubleArchive* owner = OpenArchiveOf(archive);
    call->knownHandle = owner != 0;
    *file = RECORDER_FAILED_LOOKUP_JUNK;
    // The out handle already holds junk at this point, so a caller that uses it despite the
    // failure shows up later with knownHandle 0. Holds is false without a log, which makes the
    // script read below valid.
    if (!owner || !Holds(name) || filesGiven >= RECORDER_MAX_FILES)
        return 0;
    DoubleFile* opened = &files[filesGiven++];
    opened->magic = FILE_MAGIC;
    // Each new record links to the one opened before it in the same archive: the first gets 0, the
    // second points to the first, and newestFile moves on to the second.
    opened->nextFile = owner->newestFile;
    std::strncpy(opened->fileName, name, RECORDED_TEXT_SIZE - 1);
    // strncpy adds no zero when the name fills the space, so the last byte is set by hand.
    opened->fileName[RECORDED_TEXT_SIZE - 1] = 0;
    opened->open = 1;
    owner->newestFile = opened;
    *file = opened;
    call->handleGiven = opened;
    call->result = attachedLog->script.openFileResult;
    return attachedLog->script.openFileResult;
}

// A member's size is 1000 plus the order in which it was opened.
DWORD WINAPI DoubleGetArchiveFileSize(HANDLE file, DWORD* high)
{
    RecordedCall* call = Record(CALL_GET_ARCHIVE_FILE_SIZE, Value(file), Value(high), 0, 0, 0);
    DoubleFile* member = OpenFile(file);
    call->knownHandle = member != 0;
    if (!member)
        return 0xFFFFFFFF;
    // The slot index gives the order: files[0] reports 1000 and files[2] reports 1002. It runs on
    // across archives, because filesGiven is not reset.
    call->result = 1000 + (DWORD)(member - files);
    return call->result;
}

// A member's contents are its name; the read fails for a name starting "!".
BOOL WINAPI DoubleReadArchiveFile(HANDLE file, void* buffer, DWORD wanted, DWORD* read, void* overlapped)
{
    RecordedCall* call = Record(CALL_READ_ARCHIVE_FILE, Value(file), Value(buffer), wanted, Value(read),
                                Value(overlapped));
    DoubleFile* member = OpenFile(file);
    call->knownHandle = member != 0;
    // A name starting with "!" fails with knownHandle 1, while a closed or unknown handle fails
    // with 0, so the log tells the two apart.
    if (!member || member->fileName[0] == '!')
        return 0;
    DWORD length = (DWORD)std::strlen(member->fileName);
    // No closing zero is copied. For "sound.wav", wanting 4 gives 4 bytes and wanting 1000 gives
    // 9, and both count as success.
    DWORD given = length < wanted ? length : wanted;
    std::memcpy(buffer, member->fileName, given);
    *read = given;
    call->result = 1;
    return 1;
}

BOOL WINAPI DoubleCloseArchiveFile(HANDLE file)
{
    RecordedCall* call = Record(CALL_CLOSE_ARCHIVE_FILE, Value(file), 0, 0, 0, 0);
    DoubleFile* member = OpenFile(file);
    call->knownHandle = member != 0;
    if (!member)
        return 0;
    // The name must be logged before it is overwritten with "(closed)" below.
    KeepText(call, member->fileName);
    // A second close of the same handle then finds no open record, logs knownHandle 0 and returns
    // 0.
    member->open = 0;
    member->nextFile = SPOILED_NEXT;
    std::strcpy(member->fileName, "(closed)");
    call->result = 1;
    return 1;
}

BOOL WINAPI DoubleCloseArchive(HANDLE archive)
{
    RecordedCall* call = Record(CALL_CLOSE_ARCHIVE, Value(archive), 0, 0, 0, 0);
    DoubleArchive* owner = OpenArchiveOf(archive);
    call->knownHandle = owner != 0;
    if (!owner)
        return 0;
    // Members opened from this archive keep their own open flag, so closing them afterwards still
    // succeeds and the log shows the order used.
    owner->open = 0;
    call->result = 1;
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    // The log belongs to the test program and is written during unloading, so it must outlive this
    // module.
    if (reason == DLL_PROCESS_DETACH && attachedLog)
        Record(CALL_UNLOADED, 0, 0, 0, 0, 0);
    return TRUE;
}

}  // extern "C"
