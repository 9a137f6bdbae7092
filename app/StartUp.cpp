// The platform test, the main window class and the message loop.
#include "app/StartUp.h"

#include "app/resource.h"
#include "ui/WindowBase.h"

const char* const MAIN_WINDOW_CLASS = "Lindrel";

// The top bit marks the non-NT systems; of those, a major version below 4
// is Win32s on 16-bit Windows.
int PlatformKindFromVersion(DWORD version) {
    // For example, 0xC0000004 has the top bit set and 4 in its low byte, which gives
    // PLATFORM_WIN95; 0x80000003 gives PLATFORM_WIN32S.
    if ((version & 0x80000000u) == 0) {
        return PLATFORM_NT;
    }
    if ((version & 0xFFu) < 4) {
        return PLATFORM_WIN32S;
    }
    return PLATFORM_WIN95;
}

int GetPlatformKind() {
    return PlatformKindFromVersion(GetVersion());
}

// Passes the real functions on; the variant below takes them as parameters, so its fallback can be
// exercised with others.
ATOM RegisterMainWindowClass(HINSTANCE hInstance) {
    return RegisterMainWindowClassWith(hInstance, RegisterClassExA, RegisterClassA);
}

ATOM RegisterMainWindowClassWith(HINSTANCE hInstance, RegisterClassExProc registerExtended,
                                 RegisterClassProc registerPlain) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);

    WNDCLASSEXA extended;
    // Fields not set below, such as the icons and the extra byte counts, stay zero.
    ZeroMemory(&extended, sizeof extended);
    extended.cbSize = sizeof extended;
    extended.style = CS_HREDRAW | CS_VREDRAW;
    extended.lpfnWndProc = SharedWndProc;
    extended.hInstance = hInstance;
    extended.hCursor = arrow;
    // Windows takes a system colour in place of a brush only as its index plus 1.
    extended.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
    extended.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    extended.lpszClassName = MAIN_WINDOW_CLASS;
    ATOM atom = registerExtended(&extended);
    if (atom) {
        return atom;
    }

    // Not zeroed, since all ten fields are assigned here. A value newly set in the extended
    // structure must reach this copy through its own field.
    WNDCLASSA plain;
    plain.style = extended.style;
    plain.lpfnWndProc = extended.lpfnWndProc;
    plain.cbClsExtra = extended.cbClsExtra;
    plain.cbWndExtra = extended.cbWndExtra;
    plain.hInstance = extended.hInstance;
    plain.hIcon = extended.hIcon;
    plain.hCursor = extended.hCursor;
    plain.hbrBackground = extended.hbrBackground;
    plain.lpszMenuName = extended.lpszMenuName;
    plain.lpszClassName = extended.lpszClassName;
    return registerPlain(&plain);
}

int RunMessageLoop() {
    MSG message;
    // WM_QUIT makes GetMessageA return 0, and its wParam is the code given to PostQuitMessage.
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
