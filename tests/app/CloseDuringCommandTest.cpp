// The main window's objects deleted by Exit or a close while a command waits
// in a modal window of its own (the existing-file prompt, either open dialog,
// the Version box), and a main window whose object goes inside its creation.
// The objects live on the guarded heap, so any touch of the freed window,
// list or context by the resumed code ends the test program.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <new>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "app/resource.h"
#include "tests/support/TestSupport.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/win32/ModalCommands.h"
#include "tests/support/win32/ModalWatch.h"
#include "tests/support/win32/OpenDialogHook.h"
#include "tests/ui/UiTestSupport.h"

namespace {

class CloseDuringCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = GetModuleHandleA(NULL);
        InitCommonControls();
        ASSERT_NE(0, RegisterMainWindowClass(instance));
        // Rows, top down: first.txt, second.txt; first.txt is on disk.
        ASSERT_TRUE(uitest::WriteArchive(folder.File("dezazov.mpq"),
                                         {uitest::MemberOf("second.txt", 20, 2),
                                          uitest::MemberOf("first.txt", 10, 1)}));
        ASSERT_TRUE(uitest::WriteListFile(folder.File("ve_rure.txt"), {"second.txt", "first.txt"}));
        ASSERT_TRUE(mpqwriter::WriteFileBytes(folder.File("first.txt"), {'o', 'l', 'd'}));
    }

    void TearDown() override { uitest::ForgetMainWindow(window, "Lindrel", instance); }

    // The quit message's code, or -1 when none was posted.
    int QuitCode() {
        MSG quit;
        if (!PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            return -1;
        }
        return static_cast<int>(quit.wParam);
    }

    testsupport::ScratchFolder folder{"close-during-command"};
    HINSTANCE instance = NULL;
    HWND window = NULL;
};

// Exit or a close that reaches the main window while a command's own modal
// window is up (the window is disabled, but a taskbar's close, "End task" or
// another program's message still arrive), or the window destroyed by code
// of this thread, deletes the window's object, the list and the context; a
// close destroys the window and the modal window with it, Exit leaves both
// standing. The modal window is then answered OK:
// the command ends without touching what went, and the program ends with
// code 0.
TEST_F(CloseDuringCommandTest, CommandEndsWhenItsObjectsGoUnderItsModalWindow) {
    struct Ending {
        const char* what;
        void (*end)(HWND window);
        bool windowRemains;
    };
    const Ending endings[] = {
        {"a close", [](HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }, false},
        {"Exit", [](HWND window) { PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0); }, true},
        {"the window destroyed", [](HWND window) { DestroyWindow(window); }, false},
    };
    for (const Ending& ending : endings) {
        for (const testsupport::ModalCommand& modal : testsupport::MODAL_COMMANDS) {
            SCOPED_TRACE(std::string(ending.what) + " under " + modal.what);
            testsupport::HeapWatch guarded;
            guarded.Guard();
            MainWindow* mainWindow = new (std::nothrow) MainWindow;
            ASSERT_NE(static_cast<MainWindow*>(NULL), mainWindow);
            ASSERT_EQ(1, mainWindow->Create(instance, SW_HIDE));
            window = mainWindow->GetHwnd();
            HWND list = FindWindowExA(window, NULL, "SysListView32", NULL);
            ASSERT_EQ(2, uitest::ItemCount(list));
            LVITEMA selected = {};
            selected.stateMask = LVIS_SELECTED;
            selected.state = LVIS_SELECTED;
            SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&selected));

            const HWND ended = window;
            const std::string chosen = modal.chosen ? folder.File(modal.chosen) : std::string();
            testsupport::ModalWatch responder([&](HWND dialog, const testsupport::SeenDialog& seen) {
                if (seen.owner != ended) {
                    testsupport::ModalWatch::Press(dialog, IDCANCEL);
                    return;
                }
                ending.end(ended);
                if (chosen.empty()) {
                    testsupport::ModalWatch::Press(dialog, IDOK);
                } else {
                    testsupport::ConfirmFile(dialog, chosen);
                }
            });
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(modal.command, 0), 0);

            ASSERT_EQ(1u, responder.Seen().size());
            EXPECT_EQ(window, responder.Seen()[0].owner);
            EXPECT_EQ(ending.windowRemains, IsWindow(window) != FALSE);
            if (ending.windowRemains) {
                EXPECT_EQ(0, GetWindowLongA(window, GWL_USERDATA));
            }
            EXPECT_EQ(0, QuitCode());
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.File("second.txt").c_str()))
                << "the walk went on after its objects were gone";
            if (IsWindow(window)) {
                DestroyWindow(window);
            }
            window = NULL;
            uitest::PumpMessages();
        }
    }
}

// Sends WM_DESTROY to its own window while that window is being made, as
// Exit would: the object is gone before CreateWindowExA returns.
BOOL CALLBACK KeepMainWindow(HWND candidate, LPARAM found) {
    char className[32] = "";
    GetClassNameA(candidate, className, sizeof className);
    if (lstrcmpA(className, "Lindrel") != 0) {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(found) = candidate;
    return FALSE;
}

class GoneInsideItsCreation : public MainWindow {
public:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_CREATE) {
            return MainWindow::WndProc(message, wParam, lParam);
        }
        const HWND window = hwnd;
        MainWindow::WndProc(message, wParam, lParam);
        SendMessageA(window, WM_DESTROY, 0, 0);  // deletes this object
        return 0;
    }
};

TEST_F(CloseDuringCommandTest, CreateTouchesNoObjectThatWentInsideTheCreation) {
    testsupport::HeapWatch guarded;
    guarded.Guard();
    MainWindow* mainWindow = new (std::nothrow) GoneInsideItsCreation;
    ASSERT_NE(static_cast<MainWindow*>(NULL), mainWindow);
    EXPECT_EQ(0, mainWindow->Create(instance, SW_HIDE));
    EnumThreadWindows(GetCurrentThreadId(), KeepMainWindow, reinterpret_cast<LPARAM>(&window));
    ASSERT_NE(static_cast<HWND>(NULL), window) << "the window itself should outlive its object";
    EXPECT_EQ(0, GetWindowLongA(window, GWL_USERDATA));
    EXPECT_EQ(0, QuitCode());
}

}  // namespace
