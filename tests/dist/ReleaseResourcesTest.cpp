// What the built Lindrel.exe and storm.dll tell Windows about themselves,
// read back the way Windows reads it: the version resource through the
// version API, and Lindrel.exe's manifest as a resource and as the
// activation context the loader makes of it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

std::string BesideTest(const char* name) { return testsupport::ProgramFolder() + "\\" + name; }

// One row drives both version tests: the name locates the file and is also the OriginalFilename
// expected inside it, and the type is compared with the resource and picks the test's suffix.
struct Shipped {
    const char* fileName;
    DWORD fileType;
};

// The suffix is made from the file type alone, so a second row of the same type would give two
// tests one name, which GoogleTest refuses.
const Shipped SHIPPED[] = {
    {"Lindrel.exe", VFT_APP},
    {"storm.dll", VFT_DLL},
};

// Holds the raw version block of one file. Fixed() and Text() query that block, so check Present()
// first, as both tests do.
class VersionResource {
public:
    explicit VersionResource(const std::string& path) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size) {
            block.resize(size);
            // The buffer already has its full size here; emptying it after a failed read keeps
            // Present() from taking zeroed bytes for a resource.
            if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) {
                block.clear();
            }
        }
    }

    bool Present() const { return !block.empty(); }

    // The result points into the block, so it is valid only while this object lives. NULL when the
    // root entry is missing or too short for the structure.
    const VS_FIXEDFILEINFO* Fixed() {
        void* value = NULL;
        UINT length = 0;
        if (!VerQueryValueA(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
            return NULL;
        }
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // The string under the first translation the resource names; empty
    // when there is none.
    std::string Text(const char* key) {
        void* value = NULL;
        UINT length = 0;
        // The value is an array of WORD pairs, language then code page; four bytes make one pair,
        // the least that can be read below.
        if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
            return "";
        }
        const WORD* translation = static_cast<const WORD*>(value);
        char query[128];
        // Four padded hex digits for each half form the table's name: language 0x0409 with code
        // page 0x04b0 asks for \StringFileInfo\040904b0\ProductName when the key is ProductName.
        wsprintfA(query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], key);
        if (!VerQueryValueA(block.data(), query, &value, &length) || length == 0) {
            return "";
        }
        return static_cast<const char*>(value);
    }

private:
    std::vector<BYTE> block;
};

class VersionResourceTest : public ::testing::TestWithParam<Shipped> {};

TEST_P(VersionResourceTest, FixedPartCarriesTheBuildVersion) {
    VersionResource resource(BesideTest(GetParam().fileName));
    ASSERT_TRUE(resource.Present()) << GetParam().fileName << " has no version resource";
    const VS_FIXEDFILEINFO* fixed = resource.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first, hence minor before major. Version 1.2.3 gives 0x00010002
    // here and 0x00030000 below, where the fourth part is 0.
    const DWORD high = MAKELONG(LINDREL_EXPECTED_MINOR, LINDREL_EXPECTED_MAJOR);
    const DWORD low = MAKELONG(0, LINDREL_EXPECTED_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, GetParam().fileType);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    // Only flags whose bit is also set in the mask are meaningful, so the others are left out.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug, pre-release or patched flag";
}

TEST_P(VersionResourceTest, StringsNameTheProductAndItsMakers) {
    VersionResource resource(BesideTest(GetParam().fileName));
    ASSERT_TRUE(resource.Present());
    EXPECT_EQ(resource.Text("ProductName"), "Lindrel");
    EXPECT_EQ(resource.Text("FileVersion"), LINDREL_EXPECTED_VERSION);
    EXPECT_EQ(resource.Text("ProductVersion"), LINDREL_EXPECTED_VERSION);
    EXPECT_EQ(resource.Text("OriginalFilename"), GetParam().fileName);
    EXPECT_GE(resource.Text("FileDescription").size(), 10u);
    const std::string copyright = resource.Text("LegalCopyright");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // starts-with test.
    EXPECT_EQ(copyright.rfind("Copyright", 0), 0u) << copyright;
    EXPECT_NE(copyright.find("the Lindrel developers"), std::string::npos) << copyright;
}

INSTANTIATE_TEST_SUITE_P(Shipped, VersionResourceTest, ::testing::ValuesIn(SHIPPED),
                         [](const ::testing::TestParamInfo<Shipped>& info) {
                             return std::string(info.param.fileType == VFT_APP ? "Program" : "Library");
                         });

// Empty when the file cannot be loaded as well as when it has no manifest under ID 1.
std::string ManifestText(const std::string& path) {
    // Loaded as data, the file's resources can be read without running its code.
    HMODULE module = LoadLibraryExA(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        return "";
    }
    std::string text;
    // Type 24 is RT_MANIFEST.
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    if (found) {
        const DWORD size = SizeofResource(module, found);
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        if (bytes) {
            // Resource bytes carry no terminator, so the size bounds the copy, and it is made
            // before FreeLibrary takes the mapping away.
            text.assign(bytes, size);
        }
    }
    FreeLibrary(module);
    return text;
}

TEST(ManifestTest, ProgramAsksForThemedControlsTheUsersRightsAndNamesVistaToEleven) {
    const std::string manifest = ManifestText(BesideTest("Lindrel.exe"));
    ASSERT_FALSE(manifest.empty()) << "Lindrel.exe has no manifest resource 1";
    const char* const required[] = {
        "name=\"Microsoft.Windows.Common-Controls\"",
        "version=\"6.0.0.0\"",
        "publicKeyToken=\"6595b64144ccf1df\"",
        "level=\"asInvoker\"",
        "uiAccess=\"false\"",
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
        "version=\"" LINDREL_EXPECTED_VERSION ".0\"",
    };
    // Each piece is sought on its own, so the order of elements is free, but quotes and spacing
    // inside a piece must match exactly.
    for (const char* piece : required) {
        EXPECT_NE(manifest.find(piece), std::string::npos) << "the manifest lacks " << piece;
    }
}

TEST(ManifestTest, StormDllHasNoManifest) {
    // storm.dll draws nothing; a manifest of its own would only be a second
    // place for the program's choices.
    EXPECT_EQ(ManifestText(BesideTest("storm.dll")), "");
}

// Where the loader finds comctl32.dll now, in small letters; empty when it
// finds none. The themed version 6 lives in a side-by-side assembly of its
// own, the older one in the system folder.
std::string LoadedControlsPath() {
    // A bare name is resolved through the calling thread's active activation context, so the same
    // call can find different files inside and outside one.
    HMODULE controls = LoadLibraryA("comctl32.dll");
    if (!controls) {
        return "";
    }
    char path[MAX_PATH] = "";
    GetModuleFileNameA(controls, path, sizeof path);
    FreeLibrary(controls);
    CharLowerA(path);
    return path;
}

// Expects a path already in small letters. Both parts are needed, since the assembly's folder name
// carries its name and its version separately.
bool IsControlsSix(const std::string& path) {
    return path.find("microsoft.windows.common-controls") != std::string::npos &&
           path.find("_6.0.") != std::string::npos;
}

TEST(ManifestTest, LoaderMakesTheProgramsManifestIntoAContextWithControlsSix) {
    const std::string program = BesideTest("Lindrel.exe");
    ACTCTXA request;
    ZeroMemory(&request, sizeof request);
    request.cbSize = sizeof request;
    // Without this flag the resource name set below would be ignored.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program.c_str();
    request.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE context = CreateActCtxA(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "the manifest was refused, error " << GetLastError();
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    // Must run between activation and deactivation. The path is judged only after the context is
    // released, so a failed check cannot leave it active for later tests.
    const std::string inside = LoadedControlsPath();
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(context);
    EXPECT_TRUE(IsControlsSix(inside)) << inside;

    // This test program has no manifest: on its own it gets the old controls.
    const std::string outside = LoadedControlsPath();
    // An empty path would also count as not version 6, so this makes sure a library was really
    // found.
    EXPECT_FALSE(outside.empty());
    EXPECT_FALSE(IsControlsSix(outside)) << outside;
}

}  // namespace
