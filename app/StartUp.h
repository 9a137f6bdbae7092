// What WinMain does before the main window exists and after it is shown:
// the platform test, the main window class, the message loop.
#ifndef APP_STARTUP_H
#define APP_STARTUP_H

#include <windows.h>

enum PlatformKind {
    PLATFORM_NT = 0,
    PLATFORM_WIN32S = 1,
    PLATFORM_WIN95 = 2,
};

extern const char* const MAIN_WINDOW_CLASS;

// The decision on a GetVersion word, apart from GetVersion itself.
int PlatformKindFromVersion(DWORD version);
int GetPlatformKind();

typedef ATOM(WINAPI* RegisterClassExProc)(const WNDCLASSEXA* windowClass);
typedef ATOM(WINAPI* RegisterClassProc)(const WNDCLASSA* windowClass);

// Registers "Lindrel" with SharedWndProc and the menu IDR_MAINMENU; where
// the extended registration fails, the plain one gets the same values.
// Returns the class atom, or 0 when both fail.
ATOM RegisterMainWindowClass(HINSTANCE hInstance);
ATOM RegisterMainWindowClassWith(HINSTANCE hInstance, RegisterClassExProc registerExtended,
                                 RegisterClassProc registerPlain);

// Dispatches until the quit message and returns its code.
int RunMessageLoop();

#endif
