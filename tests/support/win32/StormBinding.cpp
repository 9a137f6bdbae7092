// The tests' binding of storm.dll (see StormBinding.h).
#include "tests/support/win32/StormBinding.h"

namespace testsupport {

namespace {

// Through void(*)() so the compiler accepts the change of signature.
template <typename Proc> bool Bind(const StormBinding& storm, WORD ordinal, Proc* proc) {
    FARPROC found = storm.Entry(ordinal);
    *proc = reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(found));
    return found != NULL;
}

}  // namespace

StormBinding::~StormBinding() {
    // The bound pointers lead into the module, so none of them may be called once this has run.
    if (module) FreeLibrary(module);
}

bool StormBinding::Load(const std::string& path) {
    module = LoadLibraryA(path.c_str());
    // The chain stops at the first ordinal that is missing: the pointers after it stay null, and
    // the module stays loaded until the destructor.
    return module && Bind(*this, ORDINAL_OPEN_ARCHIVE, &openArchive) &&
           Bind(*this, ORDINAL_OPEN_FILE_IN_ARCHIVE, &openFileInArchive) &&
           Bind(*this, ORDINAL_GET_ARCHIVE_FILE_SIZE, &getArchiveFileSize) &&
           Bind(*this, ORDINAL_READ_ARCHIVE_FILE, &readArchiveFile) &&
           Bind(*this, ORDINAL_CLOSE_ARCHIVE_FILE, &closeArchiveFile) &&
           Bind(*this, ORDINAL_CLOSE_ARCHIVE, &closeArchive);
}

FARPROC StormBinding::Entry(WORD ordinal) const {
    // MAKEINTRESOURCEA carries the ordinal in the pointer's low word, where GetProcAddress takes
    // it for a number and not a name.
    return module ? GetProcAddress(module, MAKEINTRESOURCEA(ordinal)) : NULL;
}

}  // namespace testsupport
