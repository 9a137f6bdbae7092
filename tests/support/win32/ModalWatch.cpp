// The watch on this thread's modal dialogs (see ModalWatch.h).
#include "tests/support/win32/ModalWatch.h"

#include <algorithm>

#include "tools/LindrelProcess.h"

namespace testsupport {

namespace {

// Polls this thread's visible dialogs from a timer and hands each window once to a handler. Tick
// is given no object, so it finds the watch through activeWatch; hence one watch at a time, made
// on the thread whose dialogs it is to see. Look stores what a dialog showed before it calls the
// handler.
ModalWatch* activeWatch = nullptr;

BOOL CALLBACK CollectDialog(HWND window, LPARAM found) {
    // "#32770" is the system's window class for dialogs, message boxes included. One that is not
    // yet visible is left for a later tick.
    if (IsWindowVisible(window) && ClassOf(window) == "#32770") {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    }
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM context) {
    SeenDialog* shown = reinterpret_cast<SeenDialog*>(context);
    const std::string name = ClassOf(child);
    const std::string text = TextOf(child);
    if (lstrcmpiA(name.c_str(), "Static") == 0) {
        if (!text.empty()) shown->texts.push_back(text);
        if (text.size() > shown->text.size()) shown->text = text;
        if (SendMessageA(child, STM_GETICON, 0, 0) != 0) shown->showsIcon = true;
    } else if (lstrcmpiA(name.c_str(), "Button") == 0 && IsWindowVisible(child)) {
        shown->buttons.push_back(GetDlgCtrlID(child));
        shown->buttonTexts.push_back(text);
    }
    return TRUE;
}

}  // namespace

ModalWatch::ModalWatch() : ModalWatch(AnswerWith(IDCANCEL)) {
}

ModalWatch::ModalWatch(Handler handler) : handler(handler) {
    activeWatch = this;
    // With no window, the system chooses the identifier, which KillTimer needs later. Tick runs
    // only while the thread dispatches messages.
    timer = SetTimer(NULL, 0, 50, Tick);
}

ModalWatch::~ModalWatch() {
    KillTimer(NULL, timer);
    activeWatch = nullptr;
}

void CALLBACK ModalWatch::Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (activeWatch) activeWatch->Look();
}

void ModalWatch::Look() {
    std::vector<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
    for (HWND dialog : dialogs) {
        if (std::find(handled.begin(), handled.end(), dialog) != handled.end()) continue;
        // Marked before the handler runs: if the handler dispatches messages, Tick can enter Look
        // again and would otherwise handle this dialog twice.
        handled.push_back(dialog);

        SeenDialog shown = {};
        shown.window = dialog;
        shown.caption = TextOf(dialog);
        EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&shown));
        std::sort(shown.buttons.begin(), shown.buttons.end());
        shown.owner = GetWindow(dialog, GW_OWNER);
        shown.ownerEnabled = shown.owner && IsWindowEnabled(shown.owner);
        const LRESULT defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        shown.defaultButton = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : 0;
        seen.push_back(shown);
        handler(dialog, shown);
    }
}

void ModalWatch::Press(HWND dialog, int button) {
    // Posted, not sent, so the handler returns before the dialog acts on the button.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

ModalWatch::Handler AnswerWith(int button) {
    return [button](HWND dialog, const SeenDialog&) { ModalWatch::Press(dialog, button); };
}

}  // namespace testsupport
