// storm.dll under Wine, loaded with LoadLibraryA and bound by ordinal with
// GetProcAddress exactly as the application binds it, over archives that
// our writer puts on disk at test time.
#include "archive/StormEntryPoints.h"
#include "archive/StormFileRecord.h"
#include "tests/support/TestSupport.h"
#include "tests/support/win32/StormBinding.h"
#include "tools/MpqWriter.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

using mpqwriter::Member;
using mpqwriter::Options;
using mpqwriter::Packing;
using mpqwriter::TestBytes;
using testsupport::MakeMember;

// A file handle is read here as the address of its record, so the fields are valid only while the
// file is open. After a close the tests compare such a handle as a value and no longer look
// through it.
const StormFileRecord* Record(HANDLE file) { return static_cast<const StormFileRecord*>(file); }

// The fixture is the binding itself: the tests call its entry points.
class StormDll : public testing::Test, protected testsupport::StormBinding {
protected:
    // A failed ASSERT leaves SetUp at once, so scratch stays null and googletest skips the test
    // body. TearDown still runs, and resetting a null pointer does nothing.
    void SetUp() override {
        ASSERT_TRUE(Load("storm.dll")) << "storm.dll not found or lacks an entry point";
        scratch.reset(new testsupport::ScratchFolder("storm-dll"));
    }

    void TearDown() override { scratch.reset(); }

    // Gives null for an ordinal that is not exported, which the scan over the ordinals relies on.
    FARPROC Bind(WORD ordinal) { return Entry(ordinal); }

    // Builds the whole archive in memory and then writes it to the scratch folder. The checks here
    // and in the other helpers that return a value are EXPECT, because ASSERT compiles only in
    // functions returning void; a failure is recorded and the caller goes on.
    std::string WriteArchive(const std::string& fileName, const std::vector<Member>& members,
                             const Options& options = Options()) {
        const std::vector<uint8_t> bytes = mpqwriter::BuildArchive(members, options);
        EXPECT_FALSE(bytes.empty());
        return WriteBytes(fileName, bytes);
    }

    std::string WriteBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
        const std::string path = scratch->File(fileName);
        EXPECT_TRUE(mpqwriter::WriteFileBytes(path, bytes));
        return path;
    }

    // Despite the name it does not stop the test: on failure the caller gets whatever handle value
    // the call left, normally 0, and the later checks fail in turn.
    HANDLE OpenArchiveOrFail(const std::string& path) {
        HANDLE archive = 0;
        EXPECT_NE(openArchive(path.c_str(), 0, 0, &archive), FALSE) << path;
        EXPECT_TRUE(archive != 0);
        return archive;
    }

    // The result of the call decides, not the out value, so a caller sees 0 for each refused open.
    HANDLE OpenFile(HANDLE archive, const char* name) {
        HANDLE file = 0;
        return openFileInArchive(archive, name, 0, &file) ? file : 0;
    }

    // Reads `wanted` bytes into a buffer with guards; empty on failure.
    std::vector<uint8_t> Read(HANDLE file, DWORD wanted, BOOL* ok = nullptr) {
        const size_t guard = 16;
        // With wanted at 100 the buffer holds 116 bytes, and bytes 100 to 115 must still be 0xEE
        // afterwards. The guard also keeps data() non-null when wanted is 0.
        std::vector<uint8_t> buffer(size_t(wanted) + guard, 0xEE);
        // A value no test expects, so the check for 0 after a failed read proves that the call
        // itself wrote the count.
        DWORD read = 12345;
        const BOOL result = readArchiveFile(file, buffer.data(), wanted, &read, nullptr);
        if (ok) *ok = result;
        // Runs before the result is looked at, so a failing read is held to the same bound.
        for (size_t i = wanted; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "written past the count";
        if (!result) {
            EXPECT_EQ(read, 0u);
            return {};
        }
        EXPECT_LE(read, wanted);
        // Trimmed to the count the DLL reported, so comparing the result with a member's data
        // checks the length as well as the bytes.
        buffer.resize(read);
        return buffer;
    }

    // Created only after the DLL has loaded, and destroyed in TearDown, before the StormBinding
    // base goes away.
    std::unique_ptr<testsupport::ScratchFolder> scratch;
};

TEST_F(StormDll, ExportsTheSixOrdinalsAndNothingElse) {
    // Checks both directions over ordinals 1 to 399: the six must resolve, and each of the others
    // must give null.
    for (WORD ordinal = 1; ordinal < 400; ++ordinal) {
        const bool expected = ordinal == 252 || ordinal == 253 || ordinal == 265 || ordinal == 266 ||
                              ordinal == 268 || ordinal == 269;
        EXPECT_EQ(Bind(ordinal) != nullptr, expected) << "ordinal " << ordinal;
    }
    // The exports carry no names: neither the decorated stdcall form, where 16 is four arguments
    // of 4 bytes, nor the plain one may resolve.
    EXPECT_TRUE(GetProcAddress(module, "StormOpenArchive@16") == nullptr);
    EXPECT_TRUE(GetProcAddress(module, "StormOpenArchive") == nullptr);
}

TEST_F(StormDll, RecordHoldsNextFileAtFourAndTheNameAtEight) {
    // nextFile starts at 4 and the name at 8, which leaves exactly one 4-byte pointer between
    // them, so this layout holds only in a 32-bit build.
    EXPECT_EQ(offsetof(StormFileRecord, nextFile), 4u);
    EXPECT_EQ(offsetof(StormFileRecord, fileName), 8u);
    const std::string path = WriteArchive("names.mpq", {MakeMember("Dir\\Sub\\File.TXT", TestBytes(100, 1, true))});
    HANDLE archive = OpenArchiveOrFail(path);
    // The name exactly as passed, not as stored or as hashed.
    const char* asPassed = "dir/sub\\fILE.txt";
    HANDLE file = OpenFile(archive, asPassed);
    ASSERT_TRUE(file != 0);
    // Read through raw offsets as well as through the struct, so the check does not rest on the
    // header's own idea of the layout.
    const uint8_t* bytes = static_cast<const uint8_t*>(file);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 8), asPassed);
    EXPECT_STREQ(Record(file)->fileName, asPassed);
    HANDLE next;
    // memcpy takes the pointer out of the bytes without an aliasing cast. It is null because this
    // is the first open on the archive.
    memcpy(&next, bytes + 4, sizeof next);
    EXPECT_TRUE(next == 0);
    EXPECT_TRUE(closeArchiveFile(file));
    EXPECT_TRUE(closeArchive(archive));
}

TEST_F(StormDll, NextFileChainsEverySuccessfulOpenOnTheArchive) {
    const std::vector<Member> members = {MakeMember("a.txt", TestBytes(10, 1, true)),
                                         MakeMember("b.txt", TestBytes(20, 2, true)),
                                         MakeMember("c.txt", TestBytes(30, 3, true)),
                                         MakeMember("d.txt", TestBytes(40, 4, true))};
    const std::string path = WriteArchive("chain.mpq", members);
    HANDLE archive = OpenArchiveOrFail(path);
    // The same file opened a second time is a separate archive with its own chain, so the open of
    // b.txt on it must not appear between a and b below.
    HANDLE other = OpenArchiveOrFail(path);

    HANDLE a = OpenFile(archive, "a.txt");
    HANDLE onOther = OpenFile(other, "b.txt");
    HANDLE b = OpenFile(archive, "b.txt");
    // A failed open must leave the chain alone: c, opened next, still points to b.
    EXPECT_TRUE(OpenFile(archive, "missing.txt") == 0);
    HANDLE c = OpenFile(archive, "c.txt");
    ASSERT_TRUE(a && b && c && onOther);
    EXPECT_TRUE(Record(c)->nextFile == b);
    EXPECT_TRUE(Record(b)->nextFile == a);
    EXPECT_TRUE(Record(a)->nextFile == 0);
    EXPECT_TRUE(Record(onOther)->nextFile == 0);

    // The chain names the previous successful open even when it is closed.
    EXPECT_TRUE(closeArchiveFile(c));
    HANDLE d = OpenFile(archive, "d.txt");
    ASSERT_TRUE(d != 0);
    // c is already closed, so only its value is compared. The links therefore cannot be followed
    // blindly: one may name a record that is gone.
    EXPECT_TRUE(Record(d)->nextFile == c);
    // The same member opened twice gives two handles.
    HANDLE a2 = OpenFile(archive, "A.TXT");
    ASSERT_TRUE(a2 != 0 && a2 != a);
    EXPECT_TRUE(Record(a2)->nextFile == d);

    // c is left out because it was closed above, and a second close would be refused.
    for (HANDLE f : {a, b, d, a2, onOther}) EXPECT_TRUE(closeArchiveFile(f));
    EXPECT_TRUE(closeArchive(archive));
    EXPECT_TRUE(closeArchive(other));
}

// One archive layout to try: the member under test, the options of the archive around it, and a
// label that names the case in failure messages.
struct DllCase {
    const char* what;
    Member member;
    Options options;
};

std::vector<DllCase> DllCases() {
    std::vector<DllCase> cases;
    auto add = [&cases](const char* what, Member m, Options o = Options()) { cases.push_back({what, m, o}); };
    // 20813 bytes. The number is odd, so no power-of-two sector size divides it and a sectored
    // member ends in a short last sector.
    const size_t odd = 5 * 4096 + 333;
    add("stored", MakeMember("stored.bin", TestBytes(odd, 1, false)));
    add("zlib", MakeMember("text\\zlib.txt", TestBytes(odd, 2, true), Packing::Zlib));
    add("implode flag", MakeMember("imploded.txt", TestBytes(odd, 3, true), Packing::Implode));
    add("implode by mask", MakeMember("mask.txt", TestBytes(odd, 4, true), Packing::ImplodeByMask));
    add("zlib then implode", MakeMember("both.txt", TestBytes(odd, 5, true), Packing::ZlibThenImplode));
    {
        Member m = MakeMember("secret\\key.txt", TestBytes(odd, 6, true), Packing::Zlib);
        // The fix-key flag makes the key depend on the member's position and size as well as on
        // its name, so decryption fails if either is taken wrongly.
        m.encrypted = m.fixKey = true;
        m.sectorChecksums = true;
        add("encrypted, fix key, checksums", m);
    }
    {
        Member m = MakeMember("unit.bin", TestBytes(odd, 7, true), Packing::Zlib);
        // A single unit is stored as one block without a sector table, so it takes a different
        // path from the sectored cases.
        m.singleUnit = m.encrypted = true;
        add("encrypted single unit", m);
    }
    {
        Options o;
        o.formatVersion = 2;
        // The archive header no longer sits at byte 0, so it has to be searched for, and stored
        // positions count from the header rather than from the start of the disk file.
        o.prefix = TestBytes(3000, 8, false);
        o.userDataBlock = true;
        add("version 2 behind a program and a user-data block",
            MakeMember("v2.txt", TestBytes(odd, 9, true), Packing::Implode), o);
    }
    add("3 MiB of zlib, more than one fetch", MakeMember("big.txt", TestBytes(3 << 20, 10, true), Packing::Zlib));
    add("3 MiB stored", MakeMember("big.bin", TestBytes(3 << 20, 11, false)));
    add("bzip2", MakeMember("text\\bzip2.txt", TestBytes(odd, 13, true), Packing::Bzip2));
    // Noise does not shrink, so the sectors stay raw although the member is marked as compressed.
    // The reader has to tell this for each sector from its stored size.
    add("bzip2 over noise: raw sectors", MakeMember("noise.bz", TestBytes(odd, 14, false), Packing::Bzip2));
    add("implode then bzip2", MakeMember("bz\\both.txt", TestBytes(odd, 15, true), Packing::ImplodeThenBzip2));
    add("zlib, implode and bzip2", MakeMember("bz\\all.txt", TestBytes(odd, 19, true), Packing::ZlibImplodeBzip2));
    {
        Member m = MakeMember("bz\\unit.txt", TestBytes(3 << 20, 16, true), Packing::Bzip2);
        m.singleUnit = true;
        add("3 MiB bzip2 single unit", m);
    }
    {
        Options o;
        o.formatVersion = 2;
        Member m = MakeMember("bz\\secret.txt", TestBytes(odd, 17, true), Packing::Bzip2);
        m.encrypted = m.fixKey = true;
        add("encrypted bzip2, fix key, version 2", m, o);
    }
    {
        Member m = MakeMember("bz\\hidden.txt", TestBytes(odd, 18, true), Packing::Bzip2);
        m.encrypted = m.singleUnit = true;
        add("encrypted bzip2 single unit", m);
    }
    {
        // More sectors than two windows of the sector table.
        Options o;
        // Sectors are 512 bytes shifted left by this value, so 0 gives the smallest size and the
        // longest table for a given length.
        o.sectorShift = 0;
        // 2 * 1024 + 300 is 2348 full sectors, and the last 11 bytes make the 2349th. The table
        // thus runs 300 sectors into a third window.
        Member m = MakeMember("long\\table.txt", TestBytes(2 * 1024 * 512 + 300 * 512 + 11, 20, true), Packing::Zlib);
        m.encrypted = m.fixKey = m.sectorChecksums = true;
        add("2349 encrypted zlib sectors of 512 bytes, checksums", m, o);
    }
    add("zero length", MakeMember("empty.txt", {}, Packing::Zlib));
    return cases;
}

TEST_F(StormDll, SizesAndBytesOfMembersInEveryMode) {
    // Gives each case its own archive name, mode0.mpq, mode1.mpq and so on, so no case overwrites
    // an earlier file.
    int index = 0;
    for (const DllCase& c : DllCases()) {
        SCOPED_TRACE(c.what);
        // The neighbour puts a second member in each archive, so the lookup has to pick the right
        // one of two.
        const std::string path =
            WriteArchive("mode" + std::to_string(index++) + ".mpq",
                         {MakeMember("neighbour.txt", TestBytes(77, 12, true)), c.member}, c.options);
        HANDLE archive = OpenArchiveOrFail(path);
        HANDLE file = OpenFile(archive, c.member.name.c_str());
        ASSERT_TRUE(file != 0);
        const DWORD size = DWORD(c.member.data.size());
        // Preset to a non-zero pattern to show that the call stores 0 in the high half; the null
        // passed below shows that this argument is optional.
        DWORD high = 0xDEADBEEF;
        EXPECT_EQ(getArchiveFileSize(file, &high), size);
        EXPECT_EQ(high, 0u);
        EXPECT_EQ(getArchiveFileSize(file, nullptr), size);

        BOOL ok = FALSE;
        EXPECT_TRUE(Read(file, size, &ok) == c.member.data);
        // Needed beside the comparison: for the zero-length member a failed read also returns an
        // empty vector, which would equal the data.
        EXPECT_TRUE(ok);
        // Every read starts again at the first byte.
        EXPECT_TRUE(Read(file, size, &ok) == c.member.data);
        EXPECT_TRUE(ok);
        // Asking for more gives the whole member; for less, its first bytes.
        EXPECT_TRUE(Read(file, size + 1000, &ok) == c.member.data);
        if (size > 10) {
            // A third plus one byte stops inside a sector: 20813 / 3 + 1 is 6938, which is not a
            // multiple of 512. The last sector touched must be decoded but copied only in part.
            const std::vector<uint8_t> head(c.member.data.begin(), c.member.data.begin() + size / 3 + 1);
            EXPECT_TRUE(Read(file, DWORD(head.size()), &ok) == head);
            EXPECT_TRUE(ok);
        }
        EXPECT_TRUE(closeArchiveFile(file));
        EXPECT_TRUE(closeArchive(archive));
    }
}

TEST_F(StormDll, ClosingTheArchiveFirstLeavesItsMembersUsable) {
    const Member m = MakeMember("kept.txt", TestBytes(9000, 13, true), Packing::Zlib);
    HANDLE archive = OpenArchiveOrFail(WriteArchive("early.mpq", {m}));
    HANDLE file = OpenFile(archive, "kept.txt");
    ASSERT_TRUE(file != 0);
    EXPECT_TRUE(closeArchive(archive));
    // The closed archive takes no new opens, while the file opened earlier keeps its size, data
    // and name.
    EXPECT_TRUE(OpenFile(archive, "kept.txt") == 0);
    EXPECT_EQ(getArchiveFileSize(file, nullptr), m.data.size());
    EXPECT_TRUE(Read(file, DWORD(m.data.size())) == m.data);
    EXPECT_STREQ(Record(file)->fileName, "kept.txt");
    EXPECT_TRUE(closeArchiveFile(file));
}

TEST_F(StormDll, ArchiveFileStaysOpenForOtherReaders) {
    const std::string path = WriteArchive("shared.mpq", {MakeMember("x.txt", TestBytes(100, 14, true))});
    HANDLE archive = OpenArchiveOrFail(path);
    // Sharing only reads, this open succeeds only if the DLL holds the file without write access
    // and itself lets others read.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(reader != INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    EXPECT_TRUE(closeArchive(archive));
}

TEST_F(StormDll, FailuresGiveZero) {
    Member unsupported = MakeMember("huffman.wav", TestBytes(5000, 15, true), Packing::MethodByte);
    unsupported.methodByte = 0x01;
    Member patch = MakeMember("patch.bin", TestBytes(100, 16, true));
    patch.extraFlags = 0x00100000;
    const std::string path = WriteArchive("fail.mpq", {MakeMember("good.txt", TestBytes(100, 17, true)), unsupported, patch});
    const std::string junk = WriteBytes("junk.bin", TestBytes(5000, 18, false));

    // Starts as a non-zero value so that the check below shows a failed open clearing it.
    HANDLE out = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(openArchive(scratch->File("missing.mpq").c_str(), 0, 0, &out));
    EXPECT_TRUE(out == 0);
    EXPECT_FALSE(openArchive(junk.c_str(), 0, 0, &out));
    EXPECT_FALSE(openArchive(nullptr, 0, 0, &out));
    EXPECT_FALSE(openArchive(path.c_str(), 0, 0, nullptr));

    HANDLE archive = OpenArchiveOrFail(path);
    // Readable memory that the DLL never handed out. Each entry point that takes a handle must
    // refuse it as well as null.
    int notAHandle[16] = {};
    HANDLE file = 0;
    EXPECT_FALSE(openFileInArchive(nullptr, "good.txt", 0, &file));
    EXPECT_FALSE(openFileInArchive(notAHandle, "good.txt", 0, &file));
    EXPECT_FALSE(openFileInArchive(archive, "missing.txt", 0, &file));
    EXPECT_FALSE(openFileInArchive(archive, nullptr, 0, &file));
    EXPECT_FALSE(openFileInArchive(archive, "good.txt", 0, nullptr));

    DWORD high = 7;
    EXPECT_EQ(getArchiveFileSize(nullptr, &high), 0u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(getArchiveFileSize(notAHandle, nullptr), 0u);
    EXPECT_EQ(getArchiveFileSize(archive, nullptr), 0u);  // an archive is not a file

    HANDLE good = OpenFile(archive, "good.txt");
    ASSERT_TRUE(good != 0);
    uint8_t buffer[200];
    DWORD read = 99;
    EXPECT_FALSE(readArchiveFile(nullptr, buffer, 100, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(readArchiveFile(notAHandle, buffer, 100, &read, nullptr));
    EXPECT_FALSE(readArchiveFile(good, buffer, 100, nullptr, nullptr));
    EXPECT_FALSE(readArchiveFile(good, nullptr, 100, &read, nullptr));
    OVERLAPPED overlapped = {};
    EXPECT_FALSE(readArchiveFile(good, buffer, 100, &read, &overlapped));
    // Asking for zero bytes is a success with a count of 0, unlike the refused calls above.
    EXPECT_TRUE(readArchiveFile(good, buffer, 0, &read, nullptr));
    EXPECT_EQ(read, 0u);

    // Members we cannot decode open, and are sized, but do not read; they
    // fail before any byte is decoded, so the buffer is left untouched.
    for (const char* name : {"huffman.wav", "patch.bin"}) {
        SCOPED_TRACE(name);
        HANDLE f = OpenFile(archive, name);
        ASSERT_TRUE(f != 0);
        EXPECT_GT(getArchiveFileSize(f, nullptr), 0u);
        // Larger than both members, 5000 and 100 bytes, so the failure cannot come from a short
        // buffer.
        std::vector<uint8_t> bytes(6000, 0xEE);
        read = 99;
        EXPECT_FALSE(readArchiveFile(f, bytes.data(), 6000, &read, nullptr));
        EXPECT_EQ(read, 0u);
        // ASSERT stops at the first changed byte instead of reporting up to 6000 of them.
        for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xEE) << i;
        EXPECT_TRUE(closeArchiveFile(f));
    }

    EXPECT_TRUE(closeArchiveFile(good));
    EXPECT_FALSE(closeArchiveFile(good));
    EXPECT_FALSE(readArchiveFile(good, buffer, 100, &read, nullptr));
    EXPECT_FALSE(closeArchiveFile(nullptr));
    // The wrong kind of close is refused and has no effect: the archive is still open for the
    // proper close below.
    EXPECT_FALSE(closeArchiveFile(archive));
    EXPECT_FALSE(closeArchive(notAHandle));
    EXPECT_TRUE(closeArchive(archive));
    EXPECT_FALSE(closeArchive(archive));
    EXPECT_FALSE(closeArchive(nullptr));
    // The handle was just used for lookups; closed, it is refused for them too.
    EXPECT_FALSE(openFileInArchive(archive, "good.txt", 0, &file));
}

TEST_F(StormDll, HundredsOfOpenMembersStayDistinctThroughClosesInAnyOrder) {
    std::vector<Member> members;
    // Lengths run from 20 to 59 and each member has its own seed, so a mix-up between handles of
    // different members shows in the size or the bytes.
    for (int i = 0; i < 40; ++i)
        members.push_back(MakeMember("m" + std::to_string(i) + ".txt", TestBytes(20 + i, uint32_t(i), true)));
    HANDLE archive = OpenArchiveOrFail(WriteArchive("many.mpq", members));
    std::vector<HANDLE> files;
    for (int round = 0; round < 400; ++round) {
        const Member& m = members[round % members.size()];
        HANDLE f = OpenFile(archive, m.name.c_str());
        ASSERT_TRUE(f != 0);
        // Only the slot before the newest is ever zeroed, so back() is always the latest open.
        // After round 2 closes files[1], round 3 must still link to files[2].
        EXPECT_TRUE(Record(f)->nextFile == (files.empty() ? 0 : files.back()));
        files.push_back(f);
        // Close every third one again at once, so closed and open handles mix.
        if (round % 3 == 2) {
            EXPECT_TRUE(closeArchiveFile(files[round - 1]));
            // Zero marks the slot as closed for the two loops below. The slot itself stays, so
            // that index i still means round i and members[i % 40] is its member. Of 400 opens 133
            // are closed here and 267 remain.
            files[round - 1] = 0;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]) continue;
        const Member& m = members[i % members.size()];
        EXPECT_EQ(getArchiveFileSize(files[i], nullptr), m.data.size()) << i;
        EXPECT_TRUE(Read(files[i], DWORD(m.data.size())) == m.data) << i;
        EXPECT_STREQ(Record(files[i])->fileName, m.name.c_str());
    }
    // The decrement sits in the condition because size_t cannot go below zero; the body sees the
    // last index first and 0 last.
    for (size_t i = files.size(); i-- > 0;) {
        if (files[i]) {
            EXPECT_TRUE(closeArchiveFile(files[i]));
        }
    }
    EXPECT_TRUE(closeArchive(archive));
}

TEST_F(StormDll, UnloadingWithHandlesStillOpenThenLoadingAgainWorks) {
    const Member m = MakeMember("left.txt", TestBytes(5000, 19, true), Packing::Zlib);
    const std::string path = WriteArchive("left.mpq", {m});
    HANDLE archive = OpenArchiveOrFail(path);
    // The file handle is dropped on purpose, so both it and the archive are open when the library
    // goes.
    ASSERT_TRUE(OpenFile(archive, "left.txt") != 0);
    ASSERT_TRUE(FreeLibrary(module));
    // From here until Load runs again the bound entry points lead into an unloaded library and
    // must not be called.
    module = nullptr;
    // Every handle was given back: the file can be deleted at once.
    EXPECT_TRUE(DeleteFileA(path.c_str()));

    ASSERT_TRUE(Load("storm.dll"));
    // The first archive file was deleted above, so the reloaded DLL gets a new one; handles from
    // before the unload mean nothing to it.
    const std::string again = WriteArchive("again.mpq", {m});
    archive = OpenArchiveOrFail(again);
    HANDLE file = OpenFile(archive, "left.txt");
    ASSERT_TRUE(file != 0);
    EXPECT_TRUE(Read(file, DWORD(m.data.size())) == m.data);
    EXPECT_TRUE(closeArchiveFile(file));
    EXPECT_TRUE(closeArchive(archive));
}

}  // namespace
