// The modal-window responder (see ModalResponder.h).
#include "ModalResponder.h"

#include <algorithm>

namespace {

// Catches the dialogs that appear on the current thread and lets the caller's handler answer them.
// A thread timer fires Tick about every 100 ms while messages are dispatched, and Tick reaches the
// instance through this pointer, since the callback carries no context of its own. Look then
// records each new dialog in seen and calls the handler, which may use Press to end it. Only one
// instance can be served at a time: the constructor sets the pointer and the destructor clears it.
ModalResponder* active = nullptr;

struct Search {
    std::vector<HWND> dialogs;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM context)
{
    char className[32] = "";
    GetClassNameA(window, className, sizeof className);
    // A dialog that is still hidden is not collected, so it is not marked as handled and a later
    // tick can pick it up.
    if (lstrcmpA(className, "#32770") == 0 && IsWindowVisible(window))
        reinterpret_cast<Search*>(context)->dialogs.push_back(window);
    return TRUE;
}

struct ChildTexts {
    std::string longestStatic;
    std::vector<int> buttons;
    bool icon = false;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM context)
{
    ChildTexts* texts = reinterpret_cast<ChildTexts*>(context);
    char className[32] = "";
    GetClassNameA(child, className, sizeof className);
    char text[1024] = "";
    GetWindowTextA(child, text, sizeof text);
    if (lstrcmpiA(className, "Static") == 0) {
        if (lstrlenA(text) > int(texts->longestStatic.size()))
            texts->longestStatic = text;
        if (SendMessageA(child, STM_GETICON, 0, 0) != 0)
            texts->icon = true;
    }
    if (lstrcmpiA(className, "Button") == 0 && IsWindowVisible(child))
        texts->buttons.push_back(GetDlgCtrlID(child));
    return TRUE;
}

}  // namespace

ModalResponder::ModalResponder(Handler handler) : handler(handler)
{
    active = this;
    // With no window the system chooses the timer's id, and KillTimer needs that returned value.
    timer = SetTimer(NULL, 0, 100, Tick);
}

ModalResponder::~ModalResponder()
{
    KillTimer(NULL, timer);
    active = nullptr;
}

void CALLBACK ModalResponder::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (active)
        active->Look();
}

void ModalResponder::Look()
{
    Search search;
    EnumThreadWindows(GetCurrentThreadId(), CollectDialog, reinterpret_cast<LPARAM>(&search));
    for (HWND dialog : search.dialogs) {
        if (std::find(handled.begin(), handled.end(), dialog) != handled.end())
            continue;
        // Marked before the handler runs: if the handler pumps messages, Tick can enter Look again
        // and must not hand over the same dialog twice.
        handled.push_back(dialog);

        SeenDialog shown;
        shown.window = dialog;
        char caption[256] = "";
        GetWindowTextA(dialog, caption, sizeof caption);
        shown.caption = caption;
        ChildTexts texts;
        EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&texts));
        shown.text = texts.longestStatic;
        shown.buttons = texts.buttons;
        shown.showsIcon = texts.icon;
        std::sort(shown.buttons.begin(), shown.buttons.end());
        shown.owner = GetWindow(dialog, GW_OWNER);
        shown.ownerEnabled = shown.owner && IsWindowEnabled(shown.owner);
        const LRESULT defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        // The high word tells whether there is a default button and the low word holds its
        // identifier; 0 stands for none.
        shown.defaultButton = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : 0;
        seen.push_back(shown);
        handler(dialog, shown);
    }
}

void ModalResponder::Press(HWND dialog, int button)
{
    // Posted, not sent, so the handler returns before the dialog acts on the click.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

ModalResponder::Handler AnswerWith(int button)
{
    return [button](HWND dialog, const SeenDialog&) { ModalResponder::Press(dialog, button); };
}
