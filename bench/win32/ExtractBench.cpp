// Extraction under Wine on a virtual display: ExtractSelected over the first
// 10, 100 and 1000 rows of 64 KiB members, against reading the same members
// with our library and writing each with WriteFile in a plain loop. The new
// files go to a folder of their own and are removed between runs. Run in the
// inputs folder.
#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"
#include "bench/win32/BenchTiming.h"
#include "bench/win32/ListHarness.h"
#include "commands/SafeFileName.h"

#include <string>
#include <vector>

namespace {

const DWORD kMembers = 1000;
const char kOutputFolder[] = "extract-out";

struct Member {
    HANDLE file;
    DWORD size;
    std::string bareName;
};

void RemoveOutputs(const std::vector<Member>& members, int count, bool mustExist) {
    for (int i = 0; i < count; ++i) {
        if (!DeleteFileA(members[i].bareName.c_str()) && mustExist) bench::Fail("a member was not extracted");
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
        members.push_back(Member{record->file, context.QueryFileSize(record->file), BareName(fullName)});
    }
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
                DWORD read = 0;
                if (!context.readArchiveFile(member.file, buffer.data(), member.size, &read, NULL))
                    bench::Fail("ReadArchiveFile failed");
                HANDLE out = CreateFileA(member.bareName.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, NULL);
                DWORD written = 0;
                if (out == INVALID_HANDLE_VALUE || !WriteFile(out, buffer.data(), member.size, &written, NULL))
                    bench::Fail("the floor could not write " + member.bareName);
                CloseHandle(out);
            }
        };
        floor.finish = [&] { RemoveOutputs(members, count, true); };
        const int rounds = bench::RoundsFor(bench::TimeOnce([&] { ours.prepare(); ours.run(); ours.finish(); }));
        bench::PrintRow("extract 64 KiB members", std::to_string(count).c_str(),
                        bench::TimeInterleaved(ours, floor, rounds), 1.2, double(count) * 64 * 1024);
    }
    SetCurrentDirectoryA("..");
    RemoveDirectoryA(kOutputFolder);
    return 0;
}
