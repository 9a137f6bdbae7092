// The file commands' test fixture: a scratch current directory of its own,
// archives and list files made there by our writer, and the real file list
// (FileListView over the real storm.dll) inside a test parent window that,
// like the main window, hands the list's notices to OnNotify and answers 0.
#ifndef TESTS_COMMANDS_COMMANDSFIXTURE_H
#define TESTS_COMMANDS_COMMANDSFIXTURE_H

#include "tests/support/TestSupport.h"
#include "tools/MpqWriter.h"
#include "ui/FileListView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// One row as the control shows it.
struct ShownRow {
    std::string name;
    std::string bytes;
    std::string path;
    std::string extension;
    FileItemRecord* record;
};

// The shared test helpers, under the names these tests use.
using testsupport::MakeMember;
using testsupport::ProgramFolder;
using testsupport::ReadFileBytes;
using testsupport::ScratchFolder;

class CommandsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the archive (name relative to the scratch folder) and gives
    // the bytes written.
    Bytes WriteArchive(const std::string& name, const std::vector<mpqwriter::Member>& members,
                       const mpqwriter::Options& options = mpqwriter::Options());
    // Writes the archive and then gives member i the
    // size claimed[i] in its block entry, as a damaged or hostile archive
    // may; the member's bytes stay as they are.
    void WriteArchiveClaimingSizes(const std::string& name, const std::vector<mpqwriter::Member>& members,
                                   const std::vector<uint32_t>& claimed);
    // Writes the names, each line closed by CR LF.
    void WriteList(const std::string& name, const std::vector<std::string>& names);
    // dezazov.mpq with these members and ve_rure.txt naming them in order.
    void WriteDefaultArchive(const std::vector<mpqwriter::Member>& members);

    // The parent window and the real list in it, made with the values the
    // main window passes, then populated: the default archive and list are
    // opened in the current directory.
    void OpenFileList();
    void CloseFileList();

    std::vector<ShownRow> Rows() const;
    std::vector<std::string> Column(int column) const;
    void SelectRows(const std::vector<int>& rows);
    void SelectAllRows();
    // A click on the column's header, as the mouse gives it.
    void ClickHeader(int column);

    // The names in the scratch folder, sorted, "." and ".." left out.
    std::vector<std::string> ScratchNames() const;

    HWND parent = NULL;
    HWND list = NULL;
    FileListView* fileList = nullptr;
    std::string scratch;

private:
    ScratchFolder* folder = nullptr;
};

bool FileExists(const std::string& path);
// The names in the folder, sorted, "." and ".." left out.
std::vector<std::string> NamesIn(const std::string& folder);

#endif
