// The demo maker run for real: it writes the archive and the list file,
// the same bytes at every run, with every listed member found but the
// names meant to be missing, the mix of packing the demo promises, and
// every member readable by our reader core.
#include "tests/support/TestSupport.h"
#include "tests/writer/ParsedArchive.h"

#include "storm/MemberReader.h"
#include "storm/MpqArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

using namespace parsed::flags;

// A failed read is recorded as a failure but doesn't stop the test, so the caller goes on with
// whatever bytes came back.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(testsupport::ReadFileBytes(path, &bytes)) << path;
    return bytes;
}

// Runs the demo maker into the (empty) folder and gives its path.
std::string MakeDemoIn(const testsupport::ScratchFolder& folder) {
    // The single quotes keep a path with spaces as one shell argument. Standard output is dropped,
    // but error output stays visible, so a failing run can explain itself in the test log.
    EXPECT_EQ(system(("'" LINDREL_MAKE_DEMO "' '" + folder.Path() + "' >/dev/null").c_str()), 0);
    return folder.Path();
}

// Lines of a CR LF list; an unterminated or bare-LF line fails the test.
std::vector<std::string> ListLines(const std::vector<uint8_t>& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "CR without LF at " << i;
            lines.push_back(line);
            line.clear();
            // Steps over the LF, which would otherwise be reported as a bare one. "a\r\nb\r\n"
            // gives the lines "a" and "b" with nothing left over.
            ++i;
        } else {
            EXPECT_NE(text[i], '\n') << "LF without CR at " << i;
            line += char(text[i]);
        }
    }
    EXPECT_TRUE(line.empty()) << "last line without CR LF";
    return lines;
}

TEST(MakeDemo, WritesTheDemoArchiveAndItsList) {
    // Two folders keep the second run from overwriting the first, whose files are compared with it
    // below.
    const testsupport::ScratchFolder a("demo-a"), b("demo-b");
    const std::string first = MakeDemoIn(a), second = MakeDemoIn(b);
    const std::vector<uint8_t> archive = ReadAll(first + "/dezazov.mpq");
    const std::vector<uint8_t> list = ReadAll(first + "/ve_rure.txt");
    ASSERT_GT(archive.size(), 1024u * 1024);
    EXPECT_EQ(archive, ReadAll(second + "/dezazov.mpq"));
    EXPECT_EQ(list, ReadAll(second + "/ve_rure.txt"));

    const parsed::Parsed p(archive, 0);
    const std::vector<std::string> names = ListLines(list);
    std::set<std::string> folders;
    unsigned missing = 0, stored = 0, zlib = 0, imploded = 0, encrypted = 0, fixKey = 0, empty = 0, big = 0;
    for (const std::string& name : names) {
        const storm::NameHashes h = storm::HashForLookup(name.c_str());
        const int slot = p.Find(h.index, h.nameA, h.nameB, 0);
        if (slot < 0) {
            ++missing;
            continue;
        }
        // Stops the test here, since the index is used on the block table in the next line.
        ASSERT_LT(p.hash[slot].blockIndex, p.blockCount) << name;
        const parsed::BlockEntry& b = p.blocks[p.hash[slot].blockIndex];
        // The offset is checked first so that the subtraction in the next check can't wrap below
        // zero.
        ASSERT_LE(b.offset, archive.size()) << name;
        ASSERT_LE(b.storedSize, archive.size() - b.offset) << name;
        // Takes the whole path up to the last backslash, so "units\north\x" counts as
        // "units\north" and doesn't add "units". A name without a backslash adds no folder.
        if (name.find('\\') != std::string::npos) folders.insert(name.substr(0, name.rfind('\\')));
        if (b.size == 0) ++empty;
        if (b.size >= 2u * 1024 * 1024) ++big;
        // Each found member lands in exactly one of the three packing counts, while encryption is
        // counted apart from them.
        if (b.flags & kImplode) ++imploded;
        else if (b.flags & kCompress) ++zlib;  // or implode by the mask
        else ++stored;
        if (b.flags & kEncrypted) ++encrypted;
        if (b.flags & kFixKey) ++fixKey;
    }
    EXPECT_GE(names.size() - missing, 24u) << "a few dozen members";
    // An unlisted member makes the left side too small, and a name listed twice makes it too big.
    EXPECT_EQ(names.size() - missing, p.blockCount) << "the list names every member";
    EXPECT_GE(missing, 3u);
    EXPECT_TRUE(folders.count("units\\north"));
    EXPECT_TRUE(folders.count("sound\\music"));
    EXPECT_GE(folders.size(), 8u);
    EXPECT_EQ(empty, 1u);
    EXPECT_EQ(big, 1u);
    EXPECT_GT(stored, 0u);
    EXPECT_GT(zlib, 0u);
    EXPECT_GT(imploded, 0u);
    // More encrypted members than fix-key ones means at least one is encrypted without the fix
    // key.
    EXPECT_GT(encrypted, fixKey);
    EXPECT_GT(fixKey, 0u);
}

TEST(MakeDemo, EveryListedMemberReadsWithOurReader) {
    const testsupport::ScratchFolder folder("demo-read");
    const std::string dir = MakeDemoIn(folder);
    storm::FileSource source;
    ASSERT_TRUE(source.Open((dir + "/dezazov.mpq").c_str()));
    storm::Archive archive;
    ASSERT_TRUE(archive.Open(&source));
    unsigned read = 0;
    for (const std::string& name : ListLines(ReadAll(dir + "/ve_rure.txt"))) {
        storm::BlockEntry block;
        // Names meant to be missing are skipped here, and the count at the end keeps a reader that
        // finds nothing from passing.
        if (!archive.Find(name.c_str(), &block)) continue;
        std::vector<uint8_t> bytes(block.size);
        EXPECT_EQ(storm::ReadMember(source, block, archive.SectorShift(), name.c_str(), bytes.data(), block.size),
                  storm::ReadResult::Ok)
            << name;
        ++read;
    }
    EXPECT_GE(read, 24u);
}

TEST(MakeDemo, FailsOnAFolderItCannotWrite) {
    // Two ways to fail, a folder that doesn't exist and no folder argument, and both must show in
    // the exit status.
    EXPECT_NE(system(("'" LINDREL_MAKE_DEMO "' '" + testing::TempDir() + "no/such/folder' 2>/dev/null").c_str()), 0);
    EXPECT_NE(system("'" LINDREL_MAKE_DEMO "' 2>/dev/null"), 0);
}

}  // namespace
