// Extraction under Wine on a virtual display: ExtractSelected over the first
// 10, 100 and 1000 rows of 64 KiB zlib members, against a plain copy of the
// same bytes with the same calls: each member's bytes read from a plain file
// (a seek and one ReadFile), then CreateFileA, WriteFile and CloseHandle of
// its new file. The plain file is written beforehand from the members
// themselves. The new files go to a folder of their own and are removed
// between runs. Where the time goes is timed too, each part against the
// same plain copy: the members' reads through storm.dll (decoding them),
// the plain file's reads, the new files' creation and closing alone, and
// the wait cursor shown and put back, as ExtractSelected does once. They
// are printed as PART lines: PART <part> <files> <ms> <ms of the copy>.
// Run in the inputs folder.
#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"
#include "bench/BenchTiming.h"
#include "bench/win32/ListHarness.h"
#include "bench/win32/TableRead.h"
#include "commands/SafeFileName.h"
#include "ui/ShownCursor.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const DWORD kMembers = 1000;
const char kOutputFolder[] = "extract-out";
const char kPlainFile[] = "extract-plain.bin";

struct Member {
    HANDLE file;
    DWORD size;
    DWORD plainOffset;  // where its bytes lie in the plain file
    std::string bareName;
};

void RemoveOutputs(const std::vector<Member>& members, int count, bool mustExist) {
    for (int i = 0; i < count; ++i) {
        if (!DeleteFileA(members[i].bareName.c_str()) && mustExist) bench::Fail("a member was not extracted");
    }
}

HANDLE CreateNew(const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
}

void PrintPart(const char* part, int count, const bench::Comparison& times) {
    std::printf("PART\t%s\t%d\t%.4f\t%.4f\n", part, count, times.oursSeconds * 1000, times.floorSeconds * 1000);
    std::fflush(stdout);
}

HANDLE OpenForReading(const char* name) {
    return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
}

// Every member's bytes one after the other, in the list's order.
void WritePlainFile(ArchiveContext& context, std::vector<Member>& members) {
    HANDLE plain = CreateFileA(kPlainFile, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (plain == INVALID_HANDLE_VALUE) bench::Fail("cannot write the plain file");
    std::vector<char> bytes;
    DWORD offset = 0;
    for (Member& member : members) {
        bytes.resize(member.size);
        DWORD written = 0;
        if (context.ReadWholeFile(member.file, bytes.data(), member.size) != member.size ||
            !WriteFile(plain, bytes.data(), member.size, &written, NULL) || written != member.size)
            bench::Fail("cannot copy " + member.bareName + " into the plain file");
        member.plainOffset = offset;
        offset += member.size;
    }
    CloseHandle(plain);
}

// The first `count` extracted files hold the plain file's bytes.
void CheckOutputs(const std::vector<Member>& members, int count, HANDLE plain) {
    std::vector<char> expected, got;
    for (int i = 0; i < count; ++i) {
        const Member& member = members[i];
        expected.resize(member.size);
        got.resize(member.size + 1);
        HANDLE file = OpenForReading(member.bareName.c_str());
        DWORD read = 0;
        const bool same = file != INVALID_HANDLE_VALUE &&
                          bench::ReadSpan(plain, member.plainOffset, expected.data(), member.size) &&
                          ReadFile(file, got.data(), member.size + 1, &read, NULL) && read == member.size &&
                          std::equal(expected.begin(), expected.end(), got.begin());
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (!same) bench::Fail("the extracted " + member.bareName + " is not the member's bytes");
    }
}

}  // namespace

int main() {
    bench::ListHarness harness;
    if (!harness.Open("extract.mpq", "extract.txt", kMembers)) bench::Fail("cannot open extract.mpq");
    harness.View().Populate();
    ArchiveContext& context = harness.Context();

    std::vector<Member> members;
    for (FileItemRecord* record : harness.Records()) {
        const char* fullName = static_cast<const StormFileRecord*>(record->file)->fileName;
        members.push_back(Member{record->file, context.QueryFileSize(record->file), 0, BareName(fullName)});
    }
    WritePlainFile(context, members);
    HANDLE plain = OpenForReading(kPlainFile);
    if (plain == INVALID_HANDLE_VALUE) bench::Fail("cannot read the plain file");
    CreateDirectoryA(kOutputFolder, NULL);
    if (!SetCurrentDirectoryA(kOutputFolder)) bench::Fail("no output folder");
    RemoveOutputs(members, int(members.size()), false);

    std::vector<char> buffer(64 * 1024);
    for (int count : {10, 100, 1000}) {
        bench::Timed ours;
        ours.prepare = [&] { harness.SelectFirst(count); };
        ours.run = [&] {
            if (harness.View().ExtractSelected() != 1) bench::Fail("ExtractSelected stopped early");
        };
        ours.finish = [&] { RemoveOutputs(members, count, true); };
        bench::Timed floor;
        floor.run = [&] {
            for (int i = 0; i < count; ++i) {
                const Member& member = members[i];
                if (buffer.size() < member.size) buffer.resize(member.size);
                if (!bench::ReadSpan(plain, member.plainOffset, buffer.data(), member.size))
                    bench::Fail("the floor could not read " + member.bareName);
                HANDLE out = CreateNew(member.bareName);
                DWORD written = 0;
                if (out == INVALID_HANDLE_VALUE || !WriteFile(out, buffer.data(), member.size, &written, NULL))
                    bench::Fail("the floor could not write " + member.bareName);
                CloseHandle(out);
            }
        };
        floor.finish = [&] { RemoveOutputs(members, count, true); };
        ours.prepare();
        ours.run();
        CheckOutputs(members, count, plain);
        ours.finish();
        bench::PrintRow("extract 64 KiB members", std::to_string(count).c_str(), bench::Compare(ours, floor), 1.5,
                        double(count) * 64 * 1024);

        bench::Timed decode;
        decode.run = [&] {
            for (int i = 0; i < count; ++i) {
                if (context.ReadWholeFile(members[i].file, buffer.data(), members[i].size) != members[i].size)
                    bench::Fail("ReadArchiveFile failed");
            }
        };
        PrintPart("read through storm.dll", count, bench::Compare(decode, floor));
        bench::Timed plainRead;
        plainRead.run = [&] {
            for (int i = 0; i < count; ++i) bench::ReadSpan(plain, members[i].plainOffset, buffer.data(), members[i].size);
        };
        PrintPart("read from the plain file", count, bench::Compare(plainRead, floor));
        bench::Timed create;
        create.run = [&] {
            for (int i = 0; i < count; ++i) {
                HANDLE out = CreateNew(members[i].bareName);
                if (out == INVALID_HANDLE_VALUE) bench::Fail("cannot create " + members[i].bareName);
                CloseHandle(out);
            }
        };
        create.finish = [&] { RemoveOutputs(members, count, true); };
        PrintPart("create and close", count, bench::Compare(create, floor));
        bench::Timed cursor;
        cursor.run = [&] { const ShownCursor wait(IDC_WAIT); };
        PrintPart("wait cursor, once", count, bench::Compare(cursor, floor));
    }
    CloseHandle(plain);
    SetCurrentDirectoryA("..");
    RemoveDirectoryA(kOutputFolder);
    DeleteFileA(kPlainFile);
    return 0;
}
