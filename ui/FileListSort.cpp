// (to be written)
#include "ui/FileListView.h"
HWND sortTarget = NULL;
void FileListView::OnNotify(NMHDR*) {}
int CALLBACK CompareRows(LPARAM, LPARAM, LPARAM) { return 0; }
