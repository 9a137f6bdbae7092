// Reading a real list-view control back through its own messages, as the
// tests of the file list, the commands and the main window look at it.
#ifndef TESTS_SUPPORT_WIN32_LISTVIEWREADER_H
#define TESTS_SUPPORT_WIN32_LISTVIEWREADER_H

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

int ItemCount(HWND list);
// The text of one cell, cut at 1023 characters.
std::string ItemText(HWND list, int row, int subItem);
// Every row's text in one column, top to bottom.
std::vector<std::string> ColumnTexts(HWND list, int subItem);
// The row's item data; 0 when the row does not exist.
LPARAM ItemData(HWND list, int row);
int HeaderItemCount(HWND list);

}  // namespace testsupport

#endif
