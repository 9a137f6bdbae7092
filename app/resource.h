// Identifiers of the main window's menu, its commands and its child.
// Shared by the resource script and the code.
#ifndef APP_RESOURCE_H
#define APP_RESOURCE_H

#define IDR_MAINMENU 101

#define IDM_FILE_MENU 65535
#define IDM_OPEN_ARCHIVE 40001
#define IDM_OPEN_LIST 40002
#define IDM_EXIT 40003
#define IDM_EXTRACT 40004
#define IDM_VERSION 40006

#define IDC_FILELIST 1001

#endif
