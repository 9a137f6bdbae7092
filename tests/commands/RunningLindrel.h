// The real Lindrel.exe as a child process of a test, started in a folder of
// its own and driven from outside as a user or another program would: rows
// selected, Extract and the File menu's commands chosen, its dialogs waited
// for, its list read and the program ended.
#ifndef TESTS_COMMANDS_RUNNINGLINDREL_H
#define TESTS_COMMANDS_RUNNINGLINDREL_H

#include "tools/LindrelProcess.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class RunningLindrel {
public:
    // Starts it with `folder` as its current directory and waits for its
    // main window; `mainWindow` stays null when none came.
    explicit RunningLindrel(const std::string& folder);

    // Selects every row through the control's own request, made in the
    // other process's memory.
    bool SelectAll();
    // Selects `count` rows from `first` on, the same way.
    bool SelectRows(int first, int count);
    // Alt+E: the bar's "&Extract" item, chosen through the menu itself. What
    // is posted after it is queued behind the command the menu posts.
    bool ChooseExtract();
    // The selected rows, top to bottom, asked for across the process
    // boundary (the request carries no pointer).
    std::vector<int> SelectedRows() const;

    // The program's dialog or message box once it is up, or null.
    HWND WaitForDialog() const;
    // Open Archive or Open List, as the File menu's item sends it: the open
    // dialog once it takes input, or null when none came up.
    HWND ChooseFromFileMenu(WORD command);
    bool WaitUntilNoDialog() const;
    // The same, with the dialog then driven by `answer` (it browses, types,
    // confirms or cancels); true once the dialog came up and went again.
    bool ChooseFromFileMenu(WORD command, const std::function<void(HWND dialog)>& answer);

    // The list's row count once it is `rows`, or what it is after waiting.
    int WaitForRows(int rows) const;

    // Closes the window and gives the exit code, or -1 when it did not end.
    int CloseAndWait();
    int WaitForExit();

    LindrelProcess lindrel;
    bool started = false;
    HWND mainWindow = NULL;
    HWND list = NULL;
};

// Polls until `done` holds or `waitMs` pass; true when it held.
bool WaitUntil(const std::function<bool()>& done, DWORD waitMs);

#endif
