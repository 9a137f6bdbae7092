// The cursor watch: a hook on the messages sent to this thread's windows.
#include "tests/support/CursorWatch.h"

#include <cstring>

namespace testsupport {

namespace {

// The hook procedure gets no pointer of its own to a watch, so it finds the watch here; only one
// may live at a time.
CursorWatch* activeWatch = NULL;

}  // namespace

CursorWatch::CursorWatch() : hook(NULL) {
    // Set before the hook goes in, so the first message hooked already has a watch to note it.
    activeWatch = this;
    hook = SetWindowsHookExA(WH_CALLWNDPROC, OnMessage, NULL, GetCurrentThreadId());
}

CursorWatch::~CursorWatch() {
    UnhookWindowsHookEx(hook);
    activeWatch = NULL;
}

LRESULT CALLBACK CursorWatch::OnMessage(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && activeWatch) {
        // A longer class name is cut to 31 characters, which still cannot equal "#32770".
        char name[32] = "";
        GetClassNameA(sent->hwnd, name, sizeof name);
        // The class is judged now because the window may be destroyed before AtDialogs is asked.
        Seen noted = {sent->hwnd, std::strcmp(name, "#32770") == 0, sent->message, GetCursor()};
        activeWatch->seen.push_back(noted);
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

std::vector<HCURSOR> CursorWatch::At(HWND window, UINT message) const {
    std::vector<HCURSOR> cursors;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].window == window && seen[i].message == message) {
            cursors.push_back(seen[i].cursor);
        }
    }
    return cursors;
}

std::vector<HCURSOR> CursorWatch::AtDialogs(UINT message) const {
    std::vector<HCURSOR> cursors;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Matches from different dialogs share one list, in order of arrival.
        if (seen[i].dialog && seen[i].message == message) {
            cursors.push_back(seen[i].cursor);
        }
    }
    return cursors;
}

}  // namespace testsupport
