// The list-view reader (see ListViewReader.h).
#include "tests/support/win32/ListViewReader.h"

#include <commctrl.h>

namespace testsupport {

// Reads a list view with synchronous messages that carry addresses of local buffers, so the
// control must belong to this process. ColumnTexts takes the row count from ItemCount and fetches
// each cell through ItemText.
int ItemCount(HWND list) {
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

std::string ItemText(HWND list, int row, int subItem) {
    // Starts empty, so a cell for which the control writes nothing reads as "".
    char text[1024] = "";
    LVITEMA item = {};
    item.iSubItem = subItem;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::vector<std::string> ColumnTexts(HWND list, int subItem) {
    std::vector<std::string> texts;
    const int count = ItemCount(list);
    for (int row = 0; row < count; ++row) texts.push_back(ItemText(list, row, subItem));
    return texts;
}

LPARAM ItemData(HWND list, int row) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // A stored value of 0 looks the same as a missing row.
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return 0;
    return item.lParam;
}

int HeaderItemCount(HWND list) {
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    return static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
}

}  // namespace testsupport
