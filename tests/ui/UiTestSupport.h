// Helpers for the window tests: archives and list files written by our
// writer, reading a real list-view back, and what a main window's test
// leaves behind cleared away.
#ifndef TESTS_UI_UITESTSUPPORT_H
#define TESTS_UI_UITESTSUPPORT_H

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/win32/ListViewReader.h"
#include "tools/MpqWriter.h"

namespace uitest {

// A member with deterministic content of `size` bytes, stored as it is.
mpqwriter::Member MemberOf(const std::string& name, size_t size, uint32_t seed);

bool WriteArchive(const std::string& path, const std::vector<mpqwriter::Member>& members);
// One line per name, each ended by CR LF.
bool WriteListFile(const std::string& path, const std::vector<std::string>& names);

// Reading a list-view back through its own messages.
using testsupport::HeaderItemCount;
using testsupport::ItemCount;
using testsupport::ItemData;
using testsupport::ItemText;

// What a test of a main window leaves behind goes: the window if it still
// stands, the messages and quit messages waiting, and the window class.
void ForgetMainWindow(HWND window, const char* className, HINSTANCE instance);

// Pumps what is waiting in this thread's queue, leaving a quit message
// there for the caller to find.
void PumpMessages();

}  // namespace uitest

#endif
