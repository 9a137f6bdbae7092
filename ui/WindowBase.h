// The base of every window object of ours. CreateWindowObject hands the
// object to its window as the creation parameter; SharedWndProc binds the
// two through the window's user-data slot at WM_CREATE and, at WM_DESTROY,
// clears the slot and deletes the object: from then on the window owns it.
// An object over a system window class (the list view) is never bound and
// is deleted by its owner.
#ifndef UI_WINDOWBASE_H
#define UI_WINDOWBASE_H

#include <windows.h>

class WindowBase {
public:
    WindowBase();
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual ~WindowBase();

    // If the window is destroyed before CreateWindowExA returns (WM_CREATE
    // answered -1, or the window destroyed inside its creation), the object
    // has already been deleted with it; the handle is returned and the
    // object is not touched again. `objectDeleted`, when given, says which:
    // the caller must not touch the object either when it comes back true.
    HWND CreateWindowObject(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE hInstance,
                            bool* objectDeleted = nullptr);
    HWND GetHwnd();

protected:
    HWND hwnd;
    HINSTANCE hInstance;

private:
    friend LRESULT CALLBACK SharedWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    WindowBase(const WindowBase&);
    WindowBase& operator=(const WindowBase&);

    // Set only while CreateWindowObject waits in CreateWindowExA: where
    // SharedWndProc notes that it deleted the object meanwhile.
    bool* deletedDuringCreation;
};

LRESULT CALLBACK SharedWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
