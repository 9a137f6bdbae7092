// Answers the dialogs and message boxes that this thread's modal loops show,
// so a test never hangs on one, and notes what each showed. A thread timer,
// which every modal loop dispatches, hands each new dialog window of this
// thread to the test's handler, which looks at it and ends it.
#ifndef TESTS_SUPPORT_WIN32_MODALWATCH_H
#define TESTS_SUPPORT_WIN32_MODALWATCH_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// What a dialog showed when it was found.
struct SeenDialog {
    HWND window;
    std::string caption;
    std::vector<std::string> texts;        // the non-empty static texts, in child order
    std::string text;                      // the longest of them (a message box's message)
    std::vector<int> buttons;              // identifiers of the visible buttons, sorted
    std::vector<std::string> buttonTexts;  // their texts, in child order
    int defaultButton;                     // 0 when the dialog names none
    bool showsIcon;                        // some static control holds an icon
    HWND owner;
    bool ownerEnabled;                     // the owner's state while the dialog was up
};

class ModalWatch {
public:
    typedef std::function<void(HWND dialog, const SeenDialog& seen)> Handler;
    // Without a handler each dialog is cancelled: a box with only OK takes
    // Cancel as OK, a file dialog closes unchosen.
    ModalWatch();
    explicit ModalWatch(Handler handler);
    ~ModalWatch();

    const std::vector<SeenDialog>& Seen() const { return seen; }

    // Presses a button of the dialog as a click would.
    static void Press(HWND dialog, int button);

private:
    ModalWatch(const ModalWatch&);
    ModalWatch& operator=(const ModalWatch&);
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void Look();

    Handler handler;
    UINT_PTR timer;
    std::vector<SeenDialog> seen;
    std::vector<HWND> handled;
};

// A handler that presses `button` on every dialog.
ModalWatch::Handler AnswerWith(int button);

}  // namespace testsupport

#endif
