// (to be written)
#include "ui/FileListView.h"
int FileListView::ExtractSelected() { return 1; }
