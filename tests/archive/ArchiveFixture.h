// The archive context tests' fixture: a scratch current directory of its
// own (where the default list file "ve_rure.txt" lands), the choice of the
// storm.dll the context finds, and the recording double's log.
#ifndef TESTS_ARCHIVE_ARCHIVEFIXTURE_H
#define TESTS_ARCHIVE_ARCHIVEFIXTURE_H

#include "StormRecorder.h"
#include "archive/ArchiveContext.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Kept for the whole run, since the double writes its unloading into it.
extern RecorderLog recorderLog;

class ArchiveFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A context made while the DLL search looks in `libraryFolder` (a path
    // relative to the test program's folder), as it would beside Lindrel.
    void CreateContext(const std::string& libraryFolder);
    // A context over the recording double, with a fresh log and a script
    // that holds `held`; OpenArchive returns 7, OpenFileInArchive 5, and
    // "missing.mpq" cannot be opened.
    void CreateWithRecorder(const std::vector<std::string>& held);
    void DestroyContext();

    // Writes a file (name relative to the scratch folder) and gives its path.
    std::string WriteScratchFile(const std::string& name, const std::string& bytes);
    std::string DefaultListPath() const { return scratch + "\\ve_rure.txt"; }

    std::vector<const RecordedCall*> Calls(int kind, int fromCall = 0) const;
    std::vector<int> CallKinds(int fromCall = 0) const;
    std::vector<std::string> LookedUpNames(int fromCall = 0) const;
    // The names along the chain from the head cell, newest first, for
    // openFileCount members; each handle is checked to be one the double
    // gave out before it is read.
    std::vector<std::string> ChainNames() const;
    std::vector<HANDLE> ChainHandles() const;

    ArchiveContext* context = nullptr;
    std::string programFolder;
    std::string scratch;

private:
    std::vector<std::string> heldNames;
    std::unique_ptr<testsupport::ScratchFolder> scratchFolder;
};

#endif
