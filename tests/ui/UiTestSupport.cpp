// The window tests' helpers: archives on disk and a main window's leavings.
#include "tests/ui/UiTestSupport.h"

#include "tests/support/TestSupport.h"

namespace uitest {

// Turns names, sizes and seeds into archives and list files on disk, and clears a thread's message
// queue between tests. What MemberOf makes goes into WriteArchive.
mpqwriter::Member MemberOf(const std::string& name, size_t size, uint32_t seed) {
    return testsupport::MakeMember(name, mpqwriter::TestBytes(size, seed, false));
}

bool WriteArchive(const std::string& path, const std::vector<mpqwriter::Member>& members) {
    return mpqwriter::WriteFileBytes(path, mpqwriter::BuildArchive(members, mpqwriter::Options()));
}

bool WriteListFile(const std::string& path, const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += names[i] + "\r\n";
    }
    return mpqwriter::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void ForgetMainWindow(HWND window, const char* className, HINSTANCE instance) {
    if (window && IsWindow(window)) {
        DestroyWindow(window);
    }
    // Handles what the destroyed window left waiting, but stops at a quit message and posts it
    // again, so the loop below has to remove that.
    PumpMessages();
    MSG quit;
    while (PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // A class cannot be unregistered while a window of it exists, so this comes last.
    UnregisterClassA(className, instance);
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Peeking took the message out, so it is posted again with its exit code.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace uitest
