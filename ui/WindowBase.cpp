// Window objects and the one window procedure that serves them: a window is
// bound to its object through GWL_USERDATA from WM_CREATE until WM_DESTROY.
#include "ui/WindowBase.h"

WindowBase::WindowBase() : hwnd(nullptr), hInstance(nullptr), watches(nullptr) {}

WindowBase::~WindowBase() {
    for (DeletionWatch* watch = watches; watch; watch = watch->next) {
        watch->object = nullptr;
    }
}

HWND WindowBase::CreateWindowObject(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                    int y, int width, int height, HWND parent, HMENU menu,
                                    HINSTANCE instance) {
    // Set before the window exists, so WM_CREATE handling can read it.
    this->hInstance = instance;

    const DeletionWatch creation(this);
    HWND created = CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                                   instance, this);
    if (!creation.Deleted()) {
        hwnd = created;
    }
    return created;
}

HWND WindowBase::GetHwnd() {
    return hwnd;
}

DeletionWatch::DeletionWatch(WindowBase* watched) : object(watched), next(watched->watches) {
    watched->watches = this;
}

// A watch whose object is gone is in no chain any more.
DeletionWatch::~DeletionWatch() {
    if (!object) {
        return;
    }
    DeletionWatch** link = &object->watches;
    while (*link != this) {
        link = &(*link)->next;
    }
    *link = next;
}

bool DeletionWatch::Deleted() const {
    return object == nullptr;
}

LRESULT CALLBACK SharedWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        // Every window of a class served here is made by CreateWindowObject,
        // so the creation parameter is always a live object.
        WindowBase* object =
            static_cast<WindowBase*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG>(object));
        object->hwnd = window;
        return object->WndProc(WM_CREATE, wParam, lParam);
    }
    case WM_DESTROY:
    case WM_NCDESTROY: {
        // The slot is cleared first: whatever reaches the window while the
        // destructor runs, and after, goes to DefWindowProcA. WM_NCDESTROY
        // finds the slot empty, unless the window goes without WM_DESTROY,
        // as some systems do when WM_CREATE answers -1: the object goes with
        // it then, so it is never left without an owner.
        WindowBase* object = reinterpret_cast<WindowBase*>(GetWindowLongA(window, GWL_USERDATA));
        SetWindowLongA(window, GWL_USERDATA, 0);
        delete object;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    default: {
        WindowBase* object = reinterpret_cast<WindowBase*>(GetWindowLongA(window, GWL_USERDATA));
        if (object) {
            return object->WndProc(message, wParam, lParam);
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    }
}
