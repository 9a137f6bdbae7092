// Lindrel never writes to an archive, nor to the list it was given: not
// even when members carry their very names and are extracted into their
// folder. The existing-file question comes for each, the answer OK leaves
// the file as it was, and the other rows are written.
#include "tests/reliability/LindrelHost.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/win32/ModalWatch.h"

#include "app/resource.h"
#include "tools/MpqWriter.h"

#include <gtest/gtest.h>

namespace {

typedef std::vector<uint8_t> Bytes;

mpqwriter::Member SizedMember(const char* name, size_t size, uint32_t seed) {
    return testsupport::MakeMember(name, mpqwriter::TestBytes(size, seed, true), mpqwriter::Packing::Zlib);
}

TEST(ReadOnlyArchive, MembersNamedLikeTheArchiveAndItsListLeaveBothAsTheyWere) {
    testsupport::ScratchFolder folder("read-only");
    const std::vector<mpqwriter::Member> members = {SizedMember("inner\\dezazov.mpq", 4000, 1),
                                                    SizedMember("ve_rure.txt", 300, 2),
                                                    SizedMember("plain.txt", 2000, 3)};
    const Bytes archive = mpqwriter::BuildArchive(members, mpqwriter::Options());
    const std::string list = "inner\\dezazov.mpq\r\nve_rure.txt\r\nplain.txt\r\n";
    ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("dezazov.mpq"), archive));
    ASSERT_TRUE(reliability::WriteTextFile(folder.File("ve_rure.txt"), list));

    reliability::LindrelHost host;
    ASSERT_TRUE(host.Open());
    ASSERT_EQ(host.RowCount(), 3);
    host.SelectAllRows();
    {
        testsupport::ModalWatch boxes(testsupport::AnswerWith(IDOK));
        host.Command(IDM_EXTRACT);
        ASSERT_EQ(boxes.Seen().size(), 2u);
        for (const testsupport::SeenDialog& box : boxes.Seen())
            EXPECT_TRUE(box.text.find("dezazov.mpq") != std::string::npos || box.text.find("ve_rure.txt") != std::string::npos)
                << box.text;
    }
    Bytes plain;
    EXPECT_TRUE(testsupport::ReadFileBytes(folder.File("plain.txt"), &plain) && plain == members[2].data);
    host.Close();

    Bytes after;
    ASSERT_TRUE(testsupport::ReadFileBytes(folder.File("dezazov.mpq"), &after));
    EXPECT_TRUE(after == archive) << "the archive file changed";
    ASSERT_TRUE(testsupport::ReadFileBytes(folder.File("ve_rure.txt"), &after));
    EXPECT_EQ(std::string(after.begin(), after.end()), list) << "the list file changed";
}

}  // namespace
