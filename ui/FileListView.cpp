// (to be written)
#include "ui/FileListView.h"
