// Helpers shared by the test programs of both trees: members for our
// writer, a scratch folder that is the current directory while it lives,
// a whole file read back, and on Windows the test program's own folder.
#ifndef TESTS_SUPPORT_TESTSUPPORT_H
#define TESTS_SUPPORT_TESTSUPPORT_H

#include "tools/MpqWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

mpqwriter::Member MakeMember(const std::string& name, std::vector<uint8_t> data,
                             mpqwriter::Packing packing = mpqwriter::Packing::Stored);

// A fresh folder under the temporary folder, named for `purpose`, this
// process and a count, in its long form; the current directory while it
// lives, then removed with all it holds. A failure to make it fails the test.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* purpose);
    ~ScratchFolder();
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const;

private:
    ScratchFolder(const ScratchFolder&);
    ScratchFolder& operator=(const ScratchFolder&);
    std::string path;
    std::string previous;
};

// The whole file; false when it cannot be opened or read to its end.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes);

#ifdef _WIN32
// The folder the test program lies in (bin/, where storm.dll and
// Lindrel.exe are), without a closing backslash.
std::string ProgramFolder();
#endif

}  // namespace testsupport

#endif
