// A timer-driven watch that notes and dismisses this thread's dialogs.
#include "tests/app/DialogWatch.h"

#include <algorithm>

#include "tools/LindrelProcess.h"

namespace apptest {

namespace {

// A timer callback is handed no pointer of ours, so OnTimer finds the watch through this one.
DialogWatch* activeWatch = NULL;

struct Children {
    std::vector<std::string> texts;
    std::vector<std::string> buttons;
};

BOOL CALLBACK OnChild(HWND child, LPARAM found) {
    Children* children = reinterpret_cast<Children*>(found);
    std::string name = ClassOf(child);
    // Statics without text, such as a message box's icon, are left out, and so are hidden buttons.
    if (name == "Static" && !TextOf(child).empty()) {
        children->texts.push_back(TextOf(child));
    } else if (name == "Button" && IsWindowVisible(child)) {
        children->buttons.push_back(TextOf(child));
    }
    return TRUE;
}

}  // namespace

DialogWatch::DialogWatch() {
    activeWatch = this;
    // Without a window the system picks the timer's id, and the destructor needs that returned id
    // to stop it.
    timer = SetTimer(NULL, 0, 50, OnTimer);
}

DialogWatch::~DialogWatch() {
    KillTimer(NULL, timer);
    activeWatch = NULL;
}

void CALLBACK DialogWatch::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (activeWatch) {
        EnumThreadWindows(GetCurrentThreadId(), OnThreadWindow, reinterpret_cast<LPARAM>(activeWatch));
    }
}

BOOL CALLBACK DialogWatch::OnThreadWindow(HWND window, LPARAM watch) {
    // "#32770" is the system's class for dialogs and message boxes alike. One not yet visible is
    // left for a later tick.
    if (IsWindowVisible(window) && ClassOf(window) == "#32770") {
        reinterpret_cast<DialogWatch*>(watch)->Answer(window);
    }
    return TRUE;
}

void DialogWatch::Answer(HWND dialog) {
    // The cancel below is only posted, so a later tick can find the same dialog still up; this
    // keeps it from being noted and cancelled twice.
    if (std::find(answered.begin(), answered.end(), dialog) != answered.end()) {
        return;
    }
    answered.push_back(dialog);

    Children children;
    EnumChildWindows(dialog, OnChild, reinterpret_cast<LPARAM>(&children));
    SeenDialog noted;
    noted.caption = TextOf(dialog);
    noted.texts = children.texts;
    noted.buttons = children.buttons;
    noted.owner = GetWindow(dialog, GW_OWNER);
    // False also when the dialog has no owner.
    noted.ownerEnabled = noted.owner && IsWindowEnabled(noted.owner);
    seen.push_back(noted);

    // A box with only OK takes Cancel as OK; a file dialog is cancelled.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace apptest
