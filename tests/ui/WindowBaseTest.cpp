// The window object framework against real windows: the binding through the
// user-data slot, results passed through, deletion at WM_DESTROY exactly
// once, creations that fail after the object was deleted, and the watches
// that tell code coming back from a modal loop whether its object went.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

#include "ui/WindowBase.h"

namespace {

const char* const PROBE_CLASS = "LindrelProbeWindow";
const UINT PROBE_ECHO = WM_APP + 1;

enum CreateAnswer {
    CREATE_GOES_ON,
    CREATE_ABORTS,          // WM_CREATE answers -1
    CREATE_DESTROYS_WINDOW, // DestroyWindow inside WM_CREATE, then 0
    CREATE_SENDS_DESTROY,   // WM_DESTROY sent to itself inside WM_CREATE, then 0
};

// What a probe object saw; it outlives the object.
struct ProbeLog {
    std::vector<UINT> seen;
    int deletions = 0;
    HWND hwndAtCreate = NULL;
    HINSTANCE instanceAtCreate = NULL;
    LONG slotAtCreate = -1;
    LONG slotInDestructor = -1;
};

// Probe objects live in one fixed arena. Deleting one fills the arena with
// a pattern, so a write to the object after its deletion shows.
const unsigned char FREED_PATTERN = 0xDD;
alignas(16) unsigned char arena[256];

class ProbeWindow : public WindowBase {
public:
    ProbeWindow(ProbeLog* log, CreateAnswer answer) : log(log), answer(answer) {}

    ~ProbeWindow() override {
        ++log->deletions;
        log->slotInDestructor = GetWindowLongA(hwnd, GWL_USERDATA);
    }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        log->seen.push_back(message);
        switch (message) {
        case WM_CREATE:
            return OnCreate();
        case PROBE_ECHO:
            return 0x1234500 + static_cast<LRESULT>(wParam);
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
    }

    static void* operator new(size_t size) {
        EXPECT_LE(size, sizeof arena);
        std::memset(arena, 0, sizeof arena);
        return arena;
    }
    static void operator delete(void*, size_t size) { std::memset(arena, FREED_PATTERN, size); }

private:
    LRESULT OnCreate() {
        log->hwndAtCreate = GetHwnd();
        log->instanceAtCreate = hInstance;
        log->slotAtCreate = GetWindowLongA(hwnd, GWL_USERDATA);
        HWND window = hwnd;
        switch (answer) {
        case CREATE_ABORTS:
            return -1;
        case CREATE_DESTROYS_WINDOW:
            DestroyWindow(window);  // deletes this object
            return 0;
        case CREATE_SENDS_DESTROY:
            SendMessageA(window, WM_DESTROY, 0, 0);  // deletes this object
            return 0;
        default:
            return 0;
        }
    }

    ProbeLog* log;
    CreateAnswer answer;
};

// An object of no window, as the list's is to its owner.
class UnboundWindow : public WindowBase {
public:
    LRESULT WndProc(UINT, WPARAM, LPARAM) override { return 0; }
};

bool Saw(const ProbeLog& log, UINT message) {
    for (size_t i = 0; i < log.seen.size(); ++i) {
        if (log.seen[i] == message) {
            return true;
        }
    }
    return false;
}

bool ArenaUntouchedSinceDelete() {
    for (size_t i = 0; i < sizeof(ProbeWindow); ++i) {
        if (arena[i] != FREED_PATTERN) {
            return false;
        }
    }
    return true;
}

class WindowBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSA windowClass;
        ZeroMemory(&windowClass, sizeof windowClass);
        windowClass.lpfnWndProc = SharedWndProc;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = PROBE_CLASS;
        ASSERT_NE(0, RegisterClassA(&windowClass));
    }
    static void TearDownTestSuite() { UnregisterClassA(PROBE_CLASS, GetModuleHandleA(NULL)); }

    HWND CreateProbe(ProbeWindow* probe) {
        return probe->CreateWindowObject(0, PROBE_CLASS, "probe", WS_OVERLAPPEDWINDOW, 10, 10, 200,
                                         100, NULL, NULL, GetModuleHandleA(NULL));
    }

    ProbeLog log;
};

TEST_F(WindowBaseTest, BindsAtCreateAndPassesResultsThrough) {
    ProbeWindow* probe = new ProbeWindow(&log, CREATE_GOES_ON);
    HWND window = CreateProbe(probe);
    ASSERT_NE(static_cast<HWND>(NULL), window);

    // WM_NCCREATE and the sizing queries before WM_CREATE go to DefWindowProcA.
    ASSERT_FALSE(log.seen.empty());
    EXPECT_EQ(static_cast<UINT>(WM_CREATE), log.seen[0]);
    EXPECT_FALSE(Saw(log, WM_NCCREATE));
    EXPECT_FALSE(Saw(log, WM_GETMINMAXINFO));

    // Inside WM_CREATE, before CreateWindowExA returned.
    EXPECT_EQ(window, log.hwndAtCreate);
    EXPECT_EQ(GetModuleHandleA(NULL), log.instanceAtCreate);
    EXPECT_EQ(reinterpret_cast<LONG>(probe), log.slotAtCreate);

    EXPECT_EQ(window, probe->GetHwnd());
    EXPECT_EQ(reinterpret_cast<LONG>(probe), GetWindowLongA(window, GWL_USERDATA));
    EXPECT_EQ(0x1234507, SendMessageA(window, PROBE_ECHO, 7, 0));

    DestroyWindow(window);
    EXPECT_EQ(1, log.deletions);
}

TEST_F(WindowBaseTest, DestroyUnbindsBeforeDeletingAndDeletesOnce) {
    ProbeWindow* probe = new ProbeWindow(&log, CREATE_GOES_ON);
    HWND window = CreateProbe(probe);
    ASSERT_NE(static_cast<HWND>(NULL), window);

    // Sent without destroying the window, as the Exit command does.
    SendMessageA(window, WM_DESTROY, 0, 0);
    EXPECT_EQ(1, log.deletions);
    EXPECT_EQ(0, log.slotInDestructor);
    EXPECT_EQ(0, GetWindowLongA(window, GWL_USERDATA));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(Saw(log, WM_DESTROY));

    // From now on everything goes to DefWindowProcA.
    size_t seenBefore = log.seen.size();
    EXPECT_EQ(0, SendMessageA(window, PROBE_ECHO, 7, 0));
    SendMessageA(window, WM_DESTROY, 0, 0);
    DestroyWindow(window);
    EXPECT_EQ(1, log.deletions);
    EXPECT_EQ(seenBefore, log.seen.size());
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowBaseTest, DestroyingTheWindowDeletesTheObjectOnce) {
    ProbeWindow* probe = new ProbeWindow(&log, CREATE_GOES_ON);
    HWND window = CreateProbe(probe);
    ASSERT_NE(static_cast<HWND>(NULL), window);

    DestroyWindow(window);
    EXPECT_EQ(1, log.deletions);
    EXPECT_EQ(0, log.slotInDestructor);
    EXPECT_FALSE(Saw(log, WM_DESTROY));
    EXPECT_FALSE(Saw(log, WM_NCDESTROY));
}

// The object is deleted at WM_DESTROY inside CreateWindowExA; whatever
// CreateWindowExA then returns, CreateWindowObject must not write to it.
TEST_F(WindowBaseTest, CreationThatDeletesTheObjectLeavesItAlone) {
    struct Case {
        CreateAnswer answer;
        bool windowRemains;
    };
    const Case cases[] = {
        {CREATE_ABORTS, false},
        {CREATE_DESTROYS_WINDOW, false},
        {CREATE_SENDS_DESTROY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        ProbeLog caseLog;
        ProbeWindow* probe = new ProbeWindow(&caseLog, c.answer);
        HWND window = CreateProbe(probe);

        EXPECT_EQ(1, caseLog.deletions);
        EXPECT_TRUE(ArenaUntouchedSinceDelete());
        EXPECT_EQ(c.windowRemains, window != NULL);
        if (window) {
            EXPECT_EQ(0, GetWindowLongA(window, GWL_USERDATA));
            DestroyWindow(window);
        }
        EXPECT_EQ(1, caseLog.deletions);
    }
}

// Every way an object goes marks the watches held on it, however many there
// are, and only on it: Exit's WM_DESTROY sent to a window that lives on, the
// window destroyed, a close that DefWindowProcA turns into that, and an
// unbound object deleted by its owner.
TEST_F(WindowBaseTest, WatchesLearnOfEveryWayTheObjectGoes) {
    enum Way { SENT_DESTROY, DESTROYED, CLOSED, DELETED_BY_OWNER };
    const struct {
        const char* what;
        Way way;
    } cases[] = {
        {"WM_DESTROY sent", SENT_DESTROY},
        {"DestroyWindow", DESTROYED},
        {"WM_CLOSE", CLOSED},
        {"deleted by its owner", DELETED_BY_OWNER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeLog caseLog;
        ProbeWindow* probe = new ProbeWindow(&caseLog, CREATE_GOES_ON);
        HWND window = c.way == DELETED_BY_OWNER ? NULL : CreateProbe(probe);
        ASSERT_TRUE(c.way == DELETED_BY_OWNER || window != NULL);

        UnboundWindow other;
        const DeletionWatch first(probe);
        const DeletionWatch onOther(&other);
        const DeletionWatch second(probe);
        EXPECT_FALSE(first.Deleted());
        EXPECT_FALSE(second.Deleted());

        switch (c.way) {
        case SENT_DESTROY:
            SendMessageA(window, WM_DESTROY, 0, 0);
            break;
        case DESTROYED:
            DestroyWindow(window);
            break;
        case CLOSED:
            SendMessageA(window, WM_CLOSE, 0, 0);
            break;
        case DELETED_BY_OWNER:
            delete probe;
            break;
        }
        EXPECT_EQ(1, caseLog.deletions);
        EXPECT_TRUE(first.Deleted());
        EXPECT_TRUE(second.Deleted());
        EXPECT_FALSE(onOther.Deleted());
        if (window && IsWindow(window)) {
            DestroyWindow(window);
        }
    }
}

// A watch given up before its object goes leaves the others on the object
// in place, in whatever order they are given up, and the object's deletion
// later writes nothing where the watch was.
TEST_F(WindowBaseTest, WatchGivenUpBeforeItsObjectIsForgotten) {
    const unsigned char GONE = 0xAB;
    for (int givenUp = 0; givenUp < 3; ++givenUp) {
        SCOPED_TRACE(givenUp);
        ProbeLog caseLog;
        ProbeWindow* probe = new ProbeWindow(&caseLog, CREATE_GOES_ON);
        alignas(DeletionWatch) unsigned char places[3][sizeof(DeletionWatch)];
        DeletionWatch* watches[3];
        for (int i = 0; i < 3; ++i) {
            watches[i] = new (places[i]) DeletionWatch(probe);
        }
        watches[givenUp]->~DeletionWatch();
        std::memset(places[givenUp], GONE, sizeof places[givenUp]);

        delete probe;
        for (int i = 0; i < 3; ++i) {
            if (i == givenUp) {
                for (unsigned char byte : places[i]) {
                    EXPECT_EQ(GONE, byte) << "the deletion wrote into a watch given up";
                }
            } else {
                EXPECT_TRUE(watches[i]->Deleted()) << i;
                watches[i]->~DeletionWatch();
            }
        }
    }
}

}  // namespace
