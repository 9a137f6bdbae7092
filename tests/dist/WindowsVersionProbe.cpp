// windows_version_probe <version> <Lindrel.exe> <folder> <members folder>:
// one Windows version of the version test. It checks that GetVersion
// answers as that Windows answers a program like this one (no manifest),
// starts the real Lindrel.exe with <folder> (the demo archive and its list)
// as its current directory, reads its rows, selects them all, extracts
// them and compares every file written with the member's bytes in
// <members folder>, then ends it through Exit. Exit code 0 only when all of
// it held and Lindrel ended with code 0.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/resource.h"
#include "tests/support/TestSupport.h"
#include "tools/LindrelProcess.h"

namespace {

using testsupport::ReadFileBytes;
using Bytes = std::vector<uint8_t>;

const DWORD WAIT_MS = 60000;
const DWORD POLL_MS = 50;

// What each system's GetVersion gives: the major version in the low byte,
// the minor in the next, then the NT family's build number, or for the 95
// family the top two bits alone. Windows 10 tells a program whose manifest
// does not name it that it is Windows 8 (6.2, build 9200).
struct KnownVersion {
    const char* name;
    DWORD answer;
};
const KnownVersion KNOWN_VERSIONS[] = {
    {"win95", 0xC0000004}, {"win98", 0xC0000A04}, {"nt40", 0x05650004},  {"win2k", 0x08930005},
    {"winxp", 0x0A280105}, {"win7", 0x1DB10106},  {"win10", 0x23F00206},
};

// The files of a folder, by name.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Whether every member is written whole in `folder`, polled until `waitMs`.
bool WaitForFiles(const std::string& folder, const std::string& members,
                  const std::vector<std::string>& names, DWORD waitMs) {
    for (DWORD waited = 0;; waited += POLL_MS) {
        bool all = true;
        for (const std::string& name : names) {
            Bytes expected, written;
            if (!ReadFileBytes(members + "\\" + name, &expected) ||
                !ReadFileBytes(folder + "\\" + name, &written) || written.size() != expected.size()) {
                all = false;
                break;
            }
        }
        if (all || waited >= waitMs) {
            return all;
        }
        Sleep(POLL_MS);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: windows_version_probe <version> <Lindrel.exe> <folder> <members folder>\n");
        return 2;
    }
    const std::string version = argv[1], program = argv[2], folder = argv[3], members = argv[4];
    bool good = true;

    const KnownVersion* known = NULL;
    for (const KnownVersion& k : KNOWN_VERSIONS) {
        if (version == k.name) {
            known = &k;
        }
    }
    if (!known) {
        std::printf("%s: not a version this probe knows\n", version.c_str());
        return 2;
    }
    const DWORD answer = GetVersion();
    std::printf("%s: GetVersion gives %08lX, %s answers %08lX\n", version.c_str(), answer, version.c_str(),
                known->answer);
    good = answer == known->answer;

    const std::vector<std::string> expected = FilesIn(members);
    LindrelProcess lindrel;
    if (!lindrel.Start(program, folder.c_str())) {
        std::printf("%s: could not start %s (error %lu)\n", version.c_str(), program.c_str(), GetLastError());
        return 1;
    }
    HWND mainWindow = lindrel.WaitForWindow("Lindrel", "Lindrel", WAIT_MS);
    if (!mainWindow) {
        std::printf("%s: no visible window titled Lindrel\n", version.c_str());
        return 1;
    }

    std::vector<std::string> rows = lindrel.RowNames(mainWindow);
    std::sort(rows.begin(), rows.end());
    std::printf("%s: %u rows, %u members\n", version.c_str(), unsigned(rows.size()),
                unsigned(expected.size()));
    if (rows.empty() || rows != expected) {
        std::printf("%s: the rows are not the demo archive's members\n", version.c_str());
        good = false;
    }

    if (!lindrel.SelectAllRows(mainWindow)) {
        std::printf("%s: the rows could not be selected\n", version.c_str());
        good = false;
    }
    PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(IDM_EXTRACT, 0), 0);
    if (!WaitForFiles(folder, members, expected, WAIT_MS)) {
        std::printf("%s: Extract did not write every member\n", version.c_str());
        good = false;
    }
    size_t same = 0;
    for (const std::string& name : expected) {
        Bytes want, written;
        if (ReadFileBytes(members + "\\" + name, &want) && ReadFileBytes(folder + "\\" + name, &written) &&
            written == want) {
            ++same;
        } else {
            std::printf("%s: %s is not the member's bytes\n", version.c_str(), name.c_str());
            good = false;
        }
    }
    std::printf("%s: %u files the same as their members, byte for byte\n", version.c_str(), unsigned(same));
    if (FindProcessWindow(lindrel.Id(), "#32770", NULL)) {
        std::printf("%s: Lindrel shows a box\n", version.c_str());
        good = false;
    }

    PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    const DWORD code = lindrel.WaitForExit(WAIT_MS);
    std::printf("%s: Lindrel.exe ended with code %lu\n", version.c_str(), code);
    if (code != 0) {
        good = false;
    }
    return good ? 0 : 1;
}
