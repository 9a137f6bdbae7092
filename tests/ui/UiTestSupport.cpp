// The window tests' helpers: archives on disk, list-view read-back and the
// watch on non-throwing new.
#include "tests/ui/UiTestSupport.h"

#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace uitest {

namespace {

size_t watchedSize = 0;
bool watchActive = false;
bool watchFails = false;
int watchedRequests = 0;

CursorWatch* activeCursorWatch = NULL;

}  // namespace

CursorWatch::CursorWatch() : hook(NULL) {
    activeCursorWatch = this;
    hook = SetWindowsHookExA(WH_CALLWNDPROC, OnMessage, NULL, GetCurrentThreadId());
}

CursorWatch::~CursorWatch() {
    UnhookWindowsHookEx(hook);
    activeCursorWatch = NULL;
}

LRESULT CALLBACK CursorWatch::OnMessage(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && activeCursorWatch) {
        char name[32] = "";
        GetClassNameA(sent->hwnd, name, sizeof name);
        Seen noted = {sent->hwnd, std::strcmp(name, "#32770") == 0, sent->message, GetCursor()};
        activeCursorWatch->seen.push_back(noted);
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
        if (seen[i].dialog && seen[i].message == message) {
            cursors.push_back(seen[i].cursor);
        }
    }
    return cursors;
}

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

int ItemCount(HWND list) {
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

std::string ItemText(HWND list, int row, int subItem) {
    char text[1024] = "";
    LVITEMA item;
    ZeroMemory(&item, sizeof item);
    item.iSubItem = subItem;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

LPARAM ItemData(HWND list, int row) {
    LVITEMA item;
    ZeroMemory(&item, sizeof item);
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) {
        return 0;
    }
    return item.lParam;
}

int HeaderItemCount(HWND list) {
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    return static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
}

NothrowNewWatch::NothrowNewWatch(size_t size, bool fail) {
    watchedSize = size;
    watchFails = fail;
    watchedRequests = 0;
    watchActive = true;
}

NothrowNewWatch::~NothrowNewWatch() {
    watchActive = false;
}

int NothrowNewWatch::Requests() const {
    return watchedRequests;
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace uitest

// Replaces the runtime's non-throwing new for the whole test program, so
// the code under test meets the watch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (uitest::watchActive && size == uitest::watchedSize) {
        ++uitest::watchedRequests;
        if (uitest::watchFails) {
            return NULL;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}
