// The commands that wait in a modal window of their own, for the tests of
// what happens while that window is up: each with the file its open dialog
// is given to confirm (relative to the test's folder), or null for a box
// that OK answers.
#ifndef TESTS_SUPPORT_WIN32_MODALCOMMANDS_H
#define TESTS_SUPPORT_WIN32_MODALCOMMANDS_H

#include <windows.h>

#include "app/resource.h"

namespace testsupport {

struct ModalCommand {
    const char* what;
    WORD command;
    const char* chosen;
};

// The existing-file prompt needs a selected row whose file is there.
inline const ModalCommand MODAL_COMMANDS[] = {
    {"the existing-file prompt", IDM_EXTRACT, NULL},
    {"the archive dialog", IDM_OPEN_ARCHIVE, "dezazov.mpq"},
    {"the list dialog", IDM_OPEN_LIST, "ve_rure.txt"},
    {"the Version box", IDM_VERSION, NULL},
};

}  // namespace testsupport

#endif
