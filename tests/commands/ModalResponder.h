// Answers the modal windows that a command runs on the test's own thread (the
// existing-file prompt, the open dialog): a timer, served by the modal loop
// itself, hands each new dialog window of this thread to the test's handler,
// which looks at it and ends it.
#ifndef TESTS_COMMANDS_MODALRESPONDER_H
#define TESTS_COMMANDS_MODALRESPONDER_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// What a dialog showed when it was found.
struct SeenDialog {
    HWND window;
    std::string caption;
    std::string text;          // the longest static text (a message box's message)
    HWND owner;
    bool ownerEnabled;         // the owner's state while the dialog was up
    std::vector<int> buttons;  // identifiers of the visible buttons
    int defaultButton;
    bool showsIcon;            // some static control holds an icon
};

class ModalResponder {
public:
    typedef std::function<void(HWND dialog, const SeenDialog& seen)> Handler;
    explicit ModalResponder(Handler handler);
    ~ModalResponder();

    const std::vector<SeenDialog>& Seen() const { return seen; }

    // Presses a button of the dialog as a click would.
    static void Press(HWND dialog, int button);

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void Look();

    Handler handler;
    UINT_PTR timer;
    std::vector<SeenDialog> seen;
    std::vector<HWND> handled;
};

// Handlers for message boxes.
ModalResponder::Handler AnswerWith(int button);

#endif
