// (to be written)
#include "ui/FileListView.h"
void FileListView::ChooseArchive() {}
void FileListView::ChooseList() {}
