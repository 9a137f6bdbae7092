// Records which addresses the program hands to operator delete while a test
// watches, so a test can tell that every row record was freed exactly once.
// The test program's own operator delete does the recording.
#ifndef TESTS_COMMANDS_DELETETRACKER_H
#define TESTS_COMMANDS_DELETETRACKER_H

#include <vector>

class DeleteTracker {
public:
    DeleteTracker();   // starts watching
    ~DeleteTracker();  // stops
    void Stop();
    // How often `address` was deleted while watching.
    int TimesDeleted(const void* address) const;
    // False when more deletions came than could be recorded.
    bool Complete() const;
};

#endif
