// Start-up pieces on their own: the platform decision on version words and
// the registration of the main window class, with and without the plain
// fallback.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "tests/support/win32/ModalWatch.h"
#include "ui/WindowBase.h"

namespace {

TEST(PlatformKindTest, DecidesOnTheVersionWord) {
    struct Case {
        DWORD version;
        int kind;
    };
    const Case cases[] = {
        {0x0A280105, PLATFORM_NT},      // top bit clear
        {0x00000003, PLATFORM_NT},      // top bit clear passes below 4 too
        {0x00000000, PLATFORM_NT},
        {0x7FFFFF01, PLATFORM_NT},
        {0x80000003, PLATFORM_WIN32S},  // top bit set, major 3
        {0x80000A03, PLATFORM_WIN32S},
        {0x80000000, PLATFORM_WIN32S},  // major 0
        {0x80000004, PLATFORM_WIN95},   // major 4
        {0xC0000004, PLATFORM_WIN95},
        {0xC3B60004, PLATFORM_WIN95},
        {0x80000080, PLATFORM_WIN95},   // the major version is unsigned
        {0x800000FF, PLATFORM_WIN95},
        {0x80000304, PLATFORM_WIN95},   // the minor version is not looked at
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind, PlatformKindFromVersion(c.version)) << std::hex << c.version;
    }
}

// Wine reports an NT system (the version word's top bit clear), and the
// platform test must say so from the system's own answer.
TEST(PlatformKindTest, TakesTheTestMachineForNt) {
    ASSERT_EQ(0u, GetVersion() & 0x80000000u) << "the test machine reports no NT system";
    EXPECT_EQ(PLATFORM_NT, GetPlatformKind());
}

WNDCLASSEXA offeredExtended;
int extendedCalls = 0;
int plainCalls = 0;

ATOM WINAPI RefuseExtended(const WNDCLASSEXA* windowClass) {
    offeredExtended = *windowClass;
    ++extendedCalls;
    return 0;
}

ATOM WINAPI RealExtended(const WNDCLASSEXA* windowClass) {
    offeredExtended = *windowClass;
    ++extendedCalls;
    return RegisterClassExA(windowClass);
}

ATOM WINAPI RefusePlain(const WNDCLASSA*) {
    ++plainCalls;
    return 0;
}

ATOM WINAPI RealPlain(const WNDCLASSA* windowClass) {
    ++plainCalls;
    return RegisterClassA(windowClass);
}

TEST(MainWindowClassTest, RegistersWithTheFallbackWhenTheExtendedCallFails) {
    struct Case {
        const char* what;
        RegisterClassExProc extended;
        RegisterClassProc plain;
        int plainCalls;
        bool registered;
    };
    const Case cases[] = {
        {"extended registration", RealExtended, RealPlain, 0, true},
        {"plain fallback", RefuseExtended, RealPlain, 1, true},
        {"both refused", RefuseExtended, RefusePlain, 1, false},
    };
    HINSTANCE instance = GetModuleHandleA(NULL);
    testsupport::ModalWatch dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        extendedCalls = 0;
        plainCalls = 0;
        ATOM atom = RegisterMainWindowClassWith(instance, c.extended, c.plain);
        EXPECT_EQ(1, extendedCalls);
        EXPECT_EQ(c.plainCalls, plainCalls);
        EXPECT_EQ(48u, offeredExtended.cbSize);
        EXPECT_EQ(static_cast<HICON>(NULL), offeredExtended.hIconSm);

        WNDCLASSEXA found;
        ZeroMemory(&found, sizeof found);
        found.cbSize = sizeof found;
        BOOL exists = GetClassInfoExA(instance, "Lindrel", &found);
        EXPECT_EQ(c.registered, atom != 0);
        EXPECT_EQ(c.registered, exists != FALSE);
        if (!exists) {
            continue;
        }
        EXPECT_EQ(static_cast<UINT>(CS_HREDRAW | CS_VREDRAW), found.style);
        EXPECT_EQ(reinterpret_cast<WNDPROC>(SharedWndProc), found.lpfnWndProc);
        EXPECT_EQ(0, found.cbClsExtra);
        EXPECT_EQ(0, found.cbWndExtra);
        EXPECT_EQ(static_cast<HICON>(NULL), found.hIcon);
        EXPECT_EQ(LoadCursorA(NULL, IDC_ARROW), found.hCursor);
        EXPECT_EQ(reinterpret_cast<HBRUSH>(5), found.hbrBackground);
        EXPECT_EQ(MAKEINTRESOURCEA(101), found.lpszMenuName);

        // Start-up goes on: the main window comes up with its class menu.
        MainWindow* mainWindow = new MainWindow;
        ASSERT_EQ(1, mainWindow->Create(instance, SW_HIDE));
        HWND window = mainWindow->GetHwnd();
        EXPECT_NE(static_cast<HMENU>(NULL), GetMenu(window));
        DestroyWindow(window);
        MSG quit;
        EXPECT_TRUE(PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_TRUE(UnregisterClassA("Lindrel", instance));
    }
}

// The loop hands on what it gets and ends with the quit message's code.
TEST(MessageLoopTest, DispatchesUntilQuitAndReturnsItsCode) {
    static int timerCalls = 0;
    struct Timer {
        static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
            ++timerCalls;
            KillTimer(NULL, id);
            PostQuitMessage(0);
        }
    };
    SetTimer(NULL, 0, 10, Timer::Fire);
    EXPECT_EQ(0, RunMessageLoop());
    EXPECT_EQ(1, timerCalls);

    PostQuitMessage(7);
    EXPECT_EQ(7, RunMessageLoop());
}

}  // namespace
