// The base of every window object of ours. CreateWindowObject hands the
// object to its window as the creation parameter; SharedWndProc binds the
// two through the window's user-data slot at WM_CREATE and, at WM_DESTROY,
// clears the slot and deletes the object: from then on the window owns it.
// An object over a system window class (the list view) is never bound and
// is deleted by its owner.
#ifndef UI_WINDOWBASE_H
#define UI_WINDOWBASE_H

#include <windows.h>

class DeletionWatch;

class WindowBase {
public:
    WindowBase();
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Marks every DeletionWatch held on the object.
    virtual ~WindowBase();
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // If the window is destroyed before CreateWindowExA returns (WM_CREATE
    // answered -1, or the window destroyed inside its creation), the object
    // has already been deleted with it; the handle is returned and the
    // object is not touched again. A caller that must know which holds a
    // DeletionWatch over the call.
    HWND CreateWindowObject(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance);
    HWND GetHwnd();

protected:
    HWND hwnd;
    HINSTANCE hInstance;

private:
    friend class DeletionWatch;
    friend LRESULT CALLBACK SharedWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The watches held on this object, the one made last first.
    DeletionWatch* watches;
};

// Tells whether a window object was deleted while the watch was held. Code
// that runs a modal loop (a dialog, a message box, a window's creation)
// holds one over the objects it uses after the loop: the loop dispatches
// whatever reaches the windows, and Exit, a close or a destroyed window
// deletes the objects inside it. When the loop returns the code goes on
// only if Deleted() is false. What an object owns goes with it, so one
// watch covers the object and what it owns. A watch lives in the scope of
// the code that holds it.
class DeletionWatch {
public:
    explicit DeletionWatch(WindowBase* watched);
    ~DeletionWatch();
    DeletionWatch(const DeletionWatch&) = delete;
    DeletionWatch& operator=(const DeletionWatch&) = delete;
    bool Deleted() const;

private:
    friend class WindowBase;

    WindowBase* object;  // null once the object is deleted
    DeletionWatch* next;
};

LRESULT CALLBACK SharedWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
