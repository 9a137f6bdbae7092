// The one top-level window: the menu, the file list over the whole client
// area, and the five commands. SharedWndProc binds it to its window at
// WM_CREATE and deletes it at WM_DESTROY (Exit sends that message, closing
// the window sends it too); the destructor releases the file list and with
// it the archive side, and posts the quit message.
#ifndef APP_MAINWINDOW_H
#define APP_MAINWINDOW_H

#include "ui/WindowBase.h"

#include <commctrl.h>

class FileListView;

class MainWindow : public WindowBase {
public:
    MainWindow();
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ~MainWindow() override;

    // Creates the 600 by 400 window (the list is filled inside), shows it,
    // and tells the user once when storm.dll could not be bound. 1, or 0
    // when the window could not be made.
    int Create(HINSTANCE instance, int nCmdShow);
    void OnCreate();

    // Owned. Null only when it could not be allocated; then the window
    // works without a list.
    FileListView* fileList;

private:
    void OnSize(int width, int height);
    void OnSetFocus();
    void OnNotify(NMHDR* header);
    void OnCommand(WORD command);
    void ShowVersion();
};

#endif
