// The main window: its creation, the file list kept over the client area,
// the command table and the Version box.
#include "app/MainWindow.h"

#include <new>

#include "app/StartUp.h"
#include "app/resource.h"
#include "archive/ArchiveContext.h"
#include "ui/FileListView.h"
#include "ui/ShownCursor.h"

namespace {

const char* const MAIN_WINDOW_TITLE = "Lindrel";
const int MAIN_WINDOW_WIDTH = 600;
const int MAIN_WINDOW_HEIGHT = 400;

// Report view, several rows selectable, selection kept visible without the
// focus, and the shared system image list left alone on destruction.
const DWORD FILE_LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | LVS_REPORT |
                              LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS;

// Two lines, each short enough for the text width of Wine's message box at
// its default font, so neither wraps onto a third.
const char* const VERSION_TEXT = "Lindrel " LINDREL_VERSION_TEXT
                                 " lists an MPQ archive's members.\n"
                                 "It copies a selection to the current folder.";
const char* const VERSION_CAPTION = "Lindrel, by the Lindrel developers";

}  // namespace

MainWindow::MainWindow() : fileList(nullptr) {}

MainWindow::~MainWindow() {
    delete fileList;
    PostQuitMessage(0);
}

int MainWindow::Create(HINSTANCE instance, int nCmdShow) {
    const DeletionWatch watch(this);
    HWND window = CreateWindowObject(WS_EX_APPWINDOW, MAIN_WINDOW_CLASS, MAIN_WINDOW_TITLE,
                                     WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, MAIN_WINDOW_WIDTH,
                                     MAIN_WINDOW_HEIGHT, nullptr, nullptr, instance);
    // A window that took this object with it while it was made leaves
    // nothing here to read or show.
    if (!window || watch.Deleted()) {
        return 0;
    }

    // Taken before the window shows: once it is up, closing it may delete this object.
    char loadProblem[sizeof(ArchiveContext::loadProblem)];
    loadProblem[0] = '\0';
    if (fileList) {
        lstrcpynA(loadProblem, fileList->LoadProblem(), sizeof loadProblem);
    }

    ShowWindow(window, nCmdShow);
    UpdateWindow(window);

    // Without storm.dll, or with one that lacks an entry point, the list
    // stays empty; the user is told why, once, over the window.
    if (loadProblem[0]) {
        MessageBoxA(window, loadProblem, MAIN_WINDOW_TITLE, MB_OK | MB_ICONERROR);
    }
    return 1;
}

// Opening the default archive and filling the list can take seconds on a
// big archive: the wait cursor shows for both.
void MainWindow::OnCreate() {
    const ShownCursor wait(IDC_WAIT);
    RECT client;
    GetClientRect(hwnd, &client);
    fileList = new (std::nothrow) FileListView;
    if (!fileList) {
        return;
    }
    fileList->Create("", FILE_LIST_STYLE, client.left, client.top, client.right - client.left,
                     client.bottom - client.top, hwnd, reinterpret_cast<HMENU>(IDC_FILELIST), hInstance);
    fileList->Populate();
}

LRESULT MainWindow::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SETFOCUS:
        OnSetFocus();
        return 0;
    case WM_NOTIFY:
        OnNotify(reinterpret_cast<NMHDR*>(lParam));
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// The list always sits at the client origin with the client's size.
void MainWindow::OnSize(int width, int height) {
    if (!fileList || !fileList->GetHwnd()) {
        return;
    }
    SetWindowPos(fileList->GetHwnd(), nullptr, 0, 0, width, height, SWP_NOZORDER);
}

// The list is the whole client area, so it takes the keyboard whenever the
// window gets the focus: at start, and when a dialog or message box closes.
void MainWindow::OnSetFocus() {
    if (fileList && fileList->GetHwnd()) {
        SetFocus(fileList->GetHwnd());
    }
}

// Only the list's own notices go to it. The answer is 0 for all of them; to
// LVN_DELETEALLITEMS that makes the control report every row it deletes,
// which is where the rows' records are freed. A header click sorts every
// row, which takes seconds on a long list, so it runs under the wait cursor.
void MainWindow::OnNotify(NMHDR* header) {
    if (header->idFrom != IDC_FILELIST || !fileList) {
        return;
    }
    if (header->code != LVN_COLUMNCLICK) {
        fileList->OnNotify(header);
        return;
    }
    const ShownCursor wait(IDC_WAIT);
    fileList->OnNotify(header);
}

void MainWindow::OnCommand(WORD command) {
    switch (command) {
    case IDM_OPEN_ARCHIVE:
        if (fileList) {
            fileList->ChooseArchive();
        }
        return;
    case IDM_OPEN_LIST:
        if (fileList) {
            fileList->ChooseList();
        }
        return;
    case IDM_EXTRACT:
        if (fileList) {
            fileList->ExtractSelected();
        }
        return;
    case IDM_VERSION:
        ShowVersion();
        return;
    case IDM_EXIT:
        // Deletes this object inside the call (the window lives on with an
        // empty slot until the process ends): touch nothing after it.
        SendMessageA(hwnd, WM_DESTROY, 0, 0);
        return;
    default:
        return;
    }
}

// Nothing of this object is used once the box is up: Exit or a close that
// reaches the window while the box waits deletes it.
void MainWindow::ShowVersion() {
    MessageBoxA(hwnd, VERSION_TEXT, VERSION_CAPTION, MB_OK);
}
