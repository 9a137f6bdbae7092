// The real main window in the test's own process, driven through its menu
// commands: the file list over the real storm.dll, the real Extract, Open
// Archive and Open List. Its tests answer the open dialog with
// testsupport::OpenDialogHook and message boxes with testsupport::ModalWatch.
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

}  // namespace reliability

#endif
