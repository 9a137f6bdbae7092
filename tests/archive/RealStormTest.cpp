// The archive context over our own storm.dll (bin/storm.dll) and archives
// that our writer makes at test time.
#include "ArchiveFixture.h"

#include "archive/StormFileRecord.h"
#include "tools/MpqWriter.h"

namespace {

// Runs ArchiveContext against a real storm.dll and a freshly built test.mpq, from opening by list
// file through to reading the bytes back. SetUp makes the context and the archive, and keeps the
// source members so that ExpectChain can compare names, sizes and contents with them. The tests
// write a list file first, then call OpenWithList, then check the chain. Chains are given as
// indices into members.
class RealStormTest : public ArchiveFixture {
protected:
    void SetUp() override
    {
        // The base SetUp comes first, because it fills in programFolder and scratch, which the
        // lines below use.
        ArchiveFixture::SetUp();
        CreateContext("..");
        ASSERT_TRUE(context->stormModule) << "no storm.dll in " << programFolder << "\\..";
        ASSERT_EQ(context->loadProblem[0], 0) << context->loadProblem;

        mpqwriter::Member readme;
        readme.name = "docs\\readme.txt";
        readme.data = mpqwriter::TestBytes(3000, 1, true);
        readme.packing = mpqwriter::Packing::Zlib;
        mpqwriter::Member table;
        table.name = "data\\table.bin";
        table.data = mpqwriter::TestBytes(5000, 2, false);
        mpqwriter::Member sound;
        sound.name = "sound.wav";
        sound.data = mpqwriter::TestBytes(700, 3, true);
        sound.packing = mpqwriter::Packing::Implode;
        sound.encrypted = true;
        mpqwriter::Member unlisted;
        unlisted.name = "unlisted.txt";
        unlisted.data = mpqwriter::TestBytes(10, 4, true);
        // The order fixes the indices the tests use: 0 readme, 1 table, 2 sound, 3 unlisted.
        // Between them they cover Zlib, the default packing, and Implode with encryption.
        members = {readme, table, sound, unlisted};
        std::vector<uint8_t> archive = mpqwriter::BuildArchive(members, mpqwriter::Options());
        ASSERT_FALSE(archive.empty());
        ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\test.mpq", archive));
    }

    // The chain holds exactly these members, newest first, each with its
    // size and its whole contents.
    void ExpectChain(const std::vector<size_t>& newestFirst)
    {
        // The count is checked first, since it tells how many links may be followed. A failed
        // ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(context->openFileCount, newestFirst.size());
        HANDLE file = *context->lastFileCell;
        for (size_t i = 0; i < newestFirst.size(); ++i) {
            const mpqwriter::Member& member = members[newestFirst[i]];
            ASSERT_TRUE(file) << "member " << i;
            const StormFileRecord* record = static_cast<const StormFileRecord*>(file);
            EXPECT_STREQ(record->fileName, member.name.c_str());
            EXPECT_EQ(context->QueryFileSize(file), member.data.size());
            // The 0xEE filling keeps bytes that the read never wrote from passing as zeros. The 16
            // spare bytes are cut off again before the comparison, which needs equal lengths: 3016
            // back to 3000 for the readme.
            std::vector<uint8_t> bytes(member.data.size() + 16, 0xEE);
            EXPECT_EQ(context->ReadWholeFile(file, bytes.data(), static_cast<DWORD>(member.data.size())),
                      member.data.size());
            bytes.resize(member.data.size());
            EXPECT_TRUE(bytes == member.data) << member.name;
            file = record->nextFile;
        }
    }

    std::vector<mpqwriter::Member> members;
};

TEST_F(RealStormTest, OpensEveryListedMemberTheArchiveHolds)
{
    // "not here" is not in the archive and must be skipped without ending the list. Members open
    // in list order 0, 1, 2, so the newest, sound.wav, heads the chain. unlisted.txt is in the
    // archive but not in the list, so it stays closed.
    WriteScratchFile("ve_rure.txt", "docs\\readme.txt\r\nnot here\r\ndata\\table.bin\r\nsound.wav\r\n");
    EXPECT_NE(context->OpenWithList("test.mpq"), 0);
    EXPECT_EQ(context->isOpen, 1);
    ExpectChain({2, 1, 0});

    // Reopened with another list, the old members are gone and the new ones read.
    std::string other = WriteScratchFile("other.txt", "sound.wav\nunlisted.txt\n");
    lstrcpyA(context->listPath, other.c_str());
    EXPECT_NE(context->OpenWithList(NULL), 0);
    // The second list opens sound.wav and then unlisted.txt, so 3 comes before 2, and neither
    // readme nor table may remain.
    ExpectChain({3, 2});
}

TEST_F(RealStormTest, WhatIsNoArchiveLeavesAnEmptyHead)
{
    // The list itself is good, so the failures below come from the archive path alone.
    WriteScratchFile("ve_rure.txt", "docs\\readme.txt\n");
    std::string notAnArchive = WriteScratchFile("plain.txt", std::string(2048, 'x'));
    // One path is an existing file that is no archive, the other does not exist; both must leave
    // the same empty state.
    for (std::string path : {notAnArchive, std::string("absent.mpq")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(context->OpenWithList(path.c_str()), 0);
        EXPECT_EQ(context->isOpen, 0);
        EXPECT_EQ(context->openFileCount, 0u);
        EXPECT_EQ(*context->lastFileCell, HANDLE(0));
    }
    // The same context must still open a proper archive after two failures.
    EXPECT_NE(context->OpenWithList("test.mpq"), 0);
    ExpectChain({0});
}

}  // namespace
