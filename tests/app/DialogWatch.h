// Answers the dialogs and message boxes that this thread's modal loops show,
// so a test never hangs on one, and notes what each showed. It works
// through a thread timer, which the modal loops dispatch.
#ifndef TESTS_APP_DIALOGWATCH_H
#define TESTS_APP_DIALOGWATCH_H

#include <windows.h>

#include <string>
#include <vector>

namespace apptest {

struct SeenDialog {
    std::string caption;
    std::vector<std::string> texts;    // the static texts, in child order
    std::vector<std::string> buttons;  // the visible buttons' texts
    HWND owner;
    bool ownerEnabled;
};

class DialogWatch {
public:
    DialogWatch();
    ~DialogWatch();
    const std::vector<SeenDialog>& Seen() const { return seen; }

private:
    DialogWatch(const DialogWatch&);
    DialogWatch& operator=(const DialogWatch&);
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    static BOOL CALLBACK OnThreadWindow(HWND window, LPARAM watch);
    void Answer(HWND dialog);

    UINT_PTR timer;
    std::vector<SeenDialog> seen;
    std::vector<HWND> answered;
};

}  // namespace apptest

#endif
