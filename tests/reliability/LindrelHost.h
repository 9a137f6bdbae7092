// The real main window in the test's own process, driven through its menu
// commands: the file list over the real storm.dll, the real Extract, Open
// Archive and Open List. The open dialog is answered at this program's
// import of GetOpenFileNameA, and any message box is answered and noted.
#ifndef TESTS_RELIABILITY_LINDRELHOST_H
#define TESTS_RELIABILITY_LINDRELHOST_H

#include <windows.h>

#include <string>
#include <vector>

class MainWindow;

namespace reliability {

class LindrelHost {
public:
    LindrelHost() = default;
    ~LindrelHost();

    // Creates the main window, hidden; it opens "dezazov.mpq" with the list
    // "ve_rure.txt" in the current directory.
    bool Open();
    void Close();

    // Sends a menu command and lets whatever it posted run.
    void Command(WORD command);
    void SelectAllRows();
    int RowCount() const;
    std::vector<std::string> Names() const;

    HWND window = NULL;
    HWND list = NULL;
    MainWindow* mainWindow = nullptr;

private:
    LindrelHost(const LindrelHost&);
    LindrelHost& operator=(const LindrelHost&);
};

// While it lives, every open dialog of this program is answered at once
// with `path`, as if the user had chosen that file (an empty path: Cancel).
class OpenDialogAnswer {
public:
    OpenDialogAnswer();
    ~OpenDialogAnswer();
    void Answer(const std::string& path);
    int Asked() const;

private:
    OpenDialogAnswer(const OpenDialogAnswer&);
    OpenDialogAnswer& operator=(const OpenDialogAnswer&);
};

// While it lives, every message box of this thread is answered with
// `button` (Cancel unless told) and its text noted, so a test that meets
// one fails instead of hanging.
class BoxWatch {
public:
    explicit BoxWatch(int button = IDCANCEL);
    ~BoxWatch();
    const std::vector<std::string>& Texts() const;

private:
    BoxWatch(const BoxWatch&);
    BoxWatch& operator=(const BoxWatch&);
    UINT_PTR timer;
};

}  // namespace reliability

#endif
