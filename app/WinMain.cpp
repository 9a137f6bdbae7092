// Lindrel's entry: test the platform, register the main window class, make
// the main window (which opens the default archive and fills the list while
// it is created), show it and run the loop. Every run ends with code 0.
#include <windows.h>
#include <commctrl.h>

#include <new>

#include "app/MainWindow.h"
#include "app/StartUp.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
    if (GetPlatformKind() == PLATFORM_WIN32S) {
        return 0;
    }
    if (!RegisterMainWindowClass(hInstance)) {
        return 0;
    }
    InitCommonControls();

    MainWindow* mainWindow = new (std::nothrow) MainWindow;
    if (!mainWindow) {
        return 0;
    }
    // A window that could not be made may already have taken its object
    // with it, so the object is not released here; the process ends.
    if (!mainWindow->Create(hInstance, nCmdShow)) {
        return 0;
    }
    return RunMessageLoop();
}
