// A write that comes up short removes the file it made: no truncated copy is
// left that looks whole. Runs as its own CTest entry (commands_write_failure)
// under a limit on the size of files this process may write, which makes the
// system's write of a larger member come up short for real.
#include "CommandsFixture.h"
#include "tests/support/win32/ModalWatch.h"

#include <cstdlib>

namespace {

class WriteFailure : public CommandsFixture {};

TEST_F(WriteFailure, ShortWriteLeavesNoFile)
{
    const char* limitText = std::getenv("LINDREL_WRITE_LIMIT_KIB");
    if (!limitText)
        GTEST_SKIP() << "runs as commands_write_failure, under a file-size limit";
    const size_t limit = size_t(std::atoi(limitText)) * 1024;
    ASSERT_GT(limit, 0u);

    // The limit must be in force, or this test would prove nothing.
    const Bytes probe(limit + 4096, 'p');
    HANDLE file = CreateFileA("probe.bin", GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, probe.data(), DWORD(probe.size()), &written, NULL);
    CloseHandle(file);
    DeleteFileA("probe.bin");
    ASSERT_TRUE(!wrote || written < probe.size()) << "no file-size limit in force";

    const Bytes big = mpqwriter::TestBytes(limit + 65536, 1, true);
    const Bytes small = mpqwriter::TestBytes(300, 2, false);
    const Bytes archive = WriteArchive(
        "dezazov.mpq", {MakeMember("small.txt", small),
                        MakeMember("data\\big.bin", big, mpqwriter::Packing::Zlib)});
    ASSERT_LT(archive.size(), limit);
    WriteList("ve_rure.txt", {"small.txt", "data\\big.bin"});
    OpenFileList();
    ASSERT_EQ(Column(COLUMN_NAME), (std::vector<std::string>{"big.bin", "small.txt"}));
    SelectAllRows();

    testsupport::ModalWatch responder(testsupport::AnswerWith(IDCANCEL));
    EXPECT_EQ(fileList->ExtractSelected(), 1);
    EXPECT_TRUE(responder.Seen().empty());
    EXPECT_FALSE(FileExists(scratch + "\\big.bin")) << "the short copy was left on disk";
    Bytes onDisk;
    EXPECT_TRUE(ReadFileBytes(scratch + "\\small.txt", &onDisk) && onDisk == small);
}

}  // namespace
