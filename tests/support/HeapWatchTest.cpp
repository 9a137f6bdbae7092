// The heap watch itself: every form of new and delete meets it, it refuses
// what it is told to, follows and counts exactly, and a guarded block once
// deleted cannot be touched.
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <cstring>
#include <new>

// The sized deletes, which not every compiler declares by itself.
void operator delete(void* block, std::size_t size) noexcept;
void operator delete[](void* block, std::size_t size) noexcept;
void operator delete(void* block, std::size_t size, std::align_val_t alignment) noexcept;
void operator delete[](void* block, std::size_t size, std::align_val_t alignment) noexcept;

namespace {

using testsupport::HeapWatch;

const std::align_val_t WIDE = std::align_val_t(64);

// One form of new with the delete that goes with it, called as operator
// functions so that no new-expression is left out by the compiler.
struct Form {
    const char* what;
    void* (*take)(size_t);
    void (*give)(void*, size_t);
    bool throws;  // refused, it throws std::bad_alloc; else it gives null
    size_t alignment;
};

const Form FORMS[] = {
    {"new, delete", [](size_t n) { return ::operator new(n); }, [](void* p, size_t) { ::operator delete(p); },
     true, 0},
    {"new, sized delete", [](size_t n) { return ::operator new(n); },
     [](void* p, size_t n) { ::operator delete(p, n); }, true, 0},
    {"new[], delete[]", [](size_t n) { return ::operator new[](n); },
     [](void* p, size_t) { ::operator delete[](p); }, true, 0},
    {"new[], sized delete[]", [](size_t n) { return ::operator new[](n); },
     [](void* p, size_t n) { ::operator delete[](p, n); }, true, 0},
    {"non-throwing new", [](size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p, size_t) { ::operator delete(p, std::nothrow); }, false, 0},
    {"non-throwing new[]", [](size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* p, size_t) { ::operator delete[](p, std::nothrow); }, false, 0},
    {"new-expression of a non-throwing array", [](size_t n) { return static_cast<void*>(new (std::nothrow) char[n]); },
     [](void* p, size_t) { delete[] static_cast<char*>(p); }, false, 0},
    {"aligned new", [](size_t n) { return ::operator new(n, WIDE); },
     [](void* p, size_t) { ::operator delete(p, WIDE); }, true, 64},
    {"aligned new, sized delete", [](size_t n) { return ::operator new(n, WIDE); },
     [](void* p, size_t n) { ::operator delete(p, n, WIDE); }, true, 64},
    {"aligned new[]", [](size_t n) { return ::operator new[](n, WIDE); },
     [](void* p, size_t) { ::operator delete[](p, WIDE); }, true, 64},
    {"aligned new[], sized delete[]", [](size_t n) { return ::operator new[](n, WIDE); },
     [](void* p, size_t n) { ::operator delete[](p, n, WIDE); }, true, 64},
    {"aligned non-throwing new", [](size_t n) { return ::operator new(n, WIDE, std::nothrow); },
     [](void* p, size_t) { ::operator delete(p, WIDE, std::nothrow); }, false, 64},
    {"aligned non-throwing new[]", [](size_t n) { return ::operator new[](n, WIDE, std::nothrow); },
     [](void* p, size_t) { ::operator delete[](p, WIDE, std::nothrow); }, false, 64},
};

TEST(HeapWatch, EveryFormIsCountedFollowedNotedAndRefused) {
    size_t size = 1000;
    for (const Form& form : FORMS) {
        SCOPED_TRACE(form.what);
        ++size;
        HeapWatch heap;
        heap.WatchSize(size);
        void* block = form.take(size);
        ASSERT_TRUE(block != nullptr);
        const void* const address = block;
        EXPECT_EQ(heap.Allocations(), 1u);
        EXPECT_EQ(heap.PeakBytes(), size);
        EXPECT_EQ(heap.Requests(), 1);
        EXPECT_EQ(heap.Held(), 1);
        if (form.alignment) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % form.alignment, 0u);
        }
        std::memset(block, 0xA5, size);
        form.give(block, size);
        EXPECT_EQ(heap.Held(), 0);
        EXPECT_EQ(heap.TimesDeleted(address), 1);

        heap.WatchSize(size, true);
        if (form.throws) {
            EXPECT_THROW(form.take(size), std::bad_alloc);
        } else {
            EXPECT_EQ(form.take(size), nullptr);
        }
        EXPECT_EQ(heap.Requests(), 2);
        EXPECT_EQ(heap.Held(), 0);
        // Another size still gets its block.
        block = form.take(size + 1);
        EXPECT_TRUE(block != nullptr);
        form.give(block, size + 1);
    }
}

TEST(HeapWatch, TheNthRequestAndThoseBehindItAreRefused) {
    struct Case {
        int nth;
        int count;
        bool refused[5];
    };
    const Case cases[] = {
        {1, 1, {true, false, false, false, false}},
        {2, 1, {false, true, false, false, false}},
        {2, 3, {false, true, true, true, false}},
        {3, 1000, {false, false, true, true, true}},
        {0, 1, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nth << ", " << c.count);
        // Non-throwing single and array forms by turns.
        const Form* forms[5];
        void* blocks[5];
        HeapWatch heap;
        heap.FailAllocation(c.nth, c.count);
        for (int i = 0; i < 5; ++i) {
            forms[i] = &FORMS[i % 2 ? 5 : 4];
            blocks[i] = forms[i]->take(size_t(8 + i));
        }
        EXPECT_EQ(heap.Allocations(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(blocks[i] == nullptr, c.refused[i]) << i;
            forms[i]->give(blocks[i], size_t(8 + i));
        }
    }
}

TEST(HeapWatch, PeakIsTheMostHeldAtOnceSinceTheWatchBegan) {
    void* before = ::operator new(500);
    HeapWatch heap;
    void* a = ::operator new[](100);
    void* b = ::operator new(200, std::nothrow);
    ::operator delete[](a);
    void* c = ::operator new(50);
    EXPECT_EQ(heap.PeakBytes(), 300u);
    ::operator delete(before);
    ::operator delete(b);
    ::operator delete(c);
    EXPECT_EQ(heap.PeakBytes(), 300u);
    EXPECT_EQ(heap.Allocations(), 3u);
}

// Where a deleted block stood, kept out of the compiler's sight.
void* volatile handedOn;

// A block followed by a watch is counted out when deleted after that watch
// stopped; a later watch does not count blocks it did not follow.
TEST(HeapWatch, HeldFollowsOnlyTheWatchsOwnBlocks) {
    void* second;
    {
        HeapWatch heap;
        heap.WatchSize(77);
        handedOn = ::operator new(77);
        second = ::operator new[](77);
        heap.Stop();
        ::operator delete(handedOn);
        EXPECT_EQ(heap.Held(), 1);
        EXPECT_EQ(heap.TimesDeleted(handedOn), 0) << "deleted after the watch stopped";
    }
    HeapWatch later;
    later.WatchSize(77);
    handedOn = second;
    ::operator delete[](handedOn);
    EXPECT_EQ(later.Held(), 0);
    EXPECT_EQ(later.Requests(), 0);
    EXPECT_EQ(later.TimesDeleted(handedOn), 1);
}

// A watch that stopped before the latest began does not stop that one.
TEST(HeapWatch, AnEarlierWatchLeavesTheLatestWatching) {
    HeapWatch earlier;
    earlier.Stop();
    HeapWatch latest;
    earlier.Stop();
    ::operator delete(::operator new(5));
    EXPECT_EQ(latest.Allocations(), 1u);
}


TEST(HeapWatchDeathTest, AGuardedBlockCannotBeTouchedOnceDeleted) {
    // A single, an array and an aligned form: they differ in where the
    // caller's bytes stand in the pages.
    for (const Form* chosen : {&FORMS[0], &FORMS[3], &FORMS[12]}) {
        const Form& form = *chosen;
        SCOPED_TRACE(form.what);
        HeapWatch heap;
        heap.Guard();
        char* block = static_cast<char*>(form.take(40));
        ASSERT_TRUE(block != nullptr);
        std::memset(block, 1, 40);
        if (form.alignment) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % form.alignment, 0u);
        }
        form.give(block, 40);
        handedOn = block;
        EXPECT_DEATH(static_cast<char*>(handedOn)[0] = 2, "");
        EXPECT_DEATH(static_cast<char*>(handedOn)[39] = 2, "");
    }
    // Taken under the guard, deleted after the watch ended.
    char* kept;
    {
        HeapWatch heap;
        heap.Guard();
        kept = new char[3000];
    }
    kept[2999] = 1;
    handedOn = kept;
    delete[] static_cast<char*>(handedOn);
    EXPECT_DEATH(static_cast<char*>(handedOn)[2999] = 2, "");
    EXPECT_DEATH(delete[] static_cast<char*>(handedOn), "");
}

// A block too large for the guarded pages comes from the ordinary heap.
TEST(HeapWatch, ARequestBeyondTheGuardedPagesIsStillServed) {
    const size_t size = size_t(65) << 20;
    HeapWatch heap;
    heap.Guard();
    char* large = static_cast<char*>(::operator new[](size, std::nothrow));
    ASSERT_TRUE(large != nullptr);
    large[0] = 1;
    large[size - 1] = 1;
    ::operator delete[](large);
    EXPECT_EQ(heap.PeakBytes(), size);
}

TEST(HeapWatchDeathTest, ABlockDeletedByAnotherFormStopsTheProgram) {
    handedOn = ::operator new(8);
    EXPECT_DEATH(::operator delete[](handedOn), "another form");
    ::operator delete(handedOn);
    handedOn = ::operator new[](8, std::nothrow);
    EXPECT_DEATH(::operator delete(handedOn), "another form");
    ::operator delete[](handedOn);
}

#ifdef _WIN32
// A window procedure that writes to what its creation parameter points to,
// inside CreateWindowExA: a call back from the system, which swallows a
// fault there.
LRESULT CALLBACK WriteAtCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        static_cast<char*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams)[0] = 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

void CreateWritingTo(void* target) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WriteAtCreation;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "HeapWatchWriteAtCreation";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                  windowClass.hInstance, target);
    ASSERT_TRUE(window != NULL);
    DestroyWindow(window);
}

TEST(HeapWatchDeathTest, AFaultTheSystemWouldSwallowEndsTheProgram) {
    HeapWatch heap;
    heap.Guard();
    char* live = new char[16];
    CreateWritingTo(live);
    EXPECT_EQ(live[0], 1);
    handedOn = live;
    delete[] static_cast<char*>(handedOn);
    EXPECT_DEATH(CreateWritingTo(handedOn), "a deleted block was touched");
    EXPECT_DEATH(CreateWritingTo(nullptr), "a null pointer was followed");
}
#endif

}  // namespace
