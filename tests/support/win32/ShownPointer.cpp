// Reading the pointer's image from the X server (see ShownPointer.h).
#include "tests/support/win32/ShownPointer.h"

#include "tests/support/TestSupport.h"

#include <cstdio>

namespace testsupport {

namespace {

// Gets a line about the pointer's image from a helper program, and can first bring a chosen system
// cursor under the pointer. ShownPointerImage maps the paths through UnixPathOf, starts the helper
// and polls its output file with ReadLine; failures come back as text that begins with "error:".
// PointerImageOf shows a window with the wanted class cursor, dispatches its messages and then
// calls ShownPointerImage. It moves the real pointer, so nothing else should move it meanwhile.
typedef char*(CDECL* UnixNameProc)(LPCWSTR);

// The Unix path that Wine maps a Windows path to (the last part need not
// exist); empty when not under Wine.
std::string UnixPathOf(const std::string& path) {
    // Wine's kernel32 exports this function and Windows' does not, so a null pointer here means no
    // Wine.
    const UnixNameProc unixName = reinterpret_cast<UnixNameProc>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    WCHAR wide[MAX_PATH];
    if (!unixName || !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) {
        return std::string();
    }
    char* name = unixName(wide);
    if (!name) {
        return std::string();
    }
    const std::string unixPath = name;
    // Wine allocates the name on the process heap and leaves the freeing to the caller, hence the
    // copy first.
    HeapFree(GetProcessHeap(), 0, name);
    return unixPath;
}

// The file's first line, without its line end; false while it is not there.
bool ReadLine(const std::string& path, std::string* line) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        return false;
    }
    char text[128] = "";
    // An empty file gives false too, so the caller goes on polling. A line is cut at 127
    // characters.
    const bool read = std::fgets(text, sizeof text, file) != NULL;
    std::fclose(file);
    *line = text;
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) {
        line->pop_back();
    }
    return read;
}

const char* const SAMPLE_CLASS = "LindrelPointerSample";

}  // namespace

std::string ShownPointerImage() {
    static int samples = 0;
    char folder[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, folder);
    char name[64];
    // Process number and count give each sample its own file, so a late result of an earlier
    // sample is not taken for this one.
    std::snprintf(name, sizeof name, "lindrel-pointer-%lu-%d.txt", GetCurrentProcessId(), ++samples);
    const std::string output = std::string(folder) + name;
    const std::string helper = UnixPathOf(ProgramFolder() + "\\cursor-image");
    const std::string unixOutput = UnixPathOf(output);
    if (helper.empty() || unixOutput.empty()) {
        return "error: not under Wine";
    }
    // The quotes keep a path with spaces together as one argument.
    std::string command = "\"" + helper + "\" \"" + unixOutput + "\"";
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    ZeroMemory(&started, sizeof started);
    if (!CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started)) {
        return "error: cursor-image could not be started";
    }
    if (started.hThread) {
        CloseHandle(started.hThread);
    }
    if (started.hProcess) {
        CloseHandle(started.hProcess);
    }
    // The helper renames its line into place whole.
    std::string line;
    // Up to 2000 tries with 5 ms between them, so at least about ten seconds before giving up.
    for (int waited = 0; waited < 10000; waited += 5) {
        if (ReadLine(output, &line)) {
            DeleteFileA(output.c_str());
            return line;
        }
        Sleep(5);
    }
    return "error: cursor-image wrote nothing";
}

std::string PointerImageOf(LPCSTR systemCursor) {
    const HINSTANCE instance = GetModuleHandleA(NULL);
    WNDCLASSA windowClass;
    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(NULL, systemCursor);
    windowClass.lpszClassName = SAMPLE_CLASS;
    if (!RegisterClassA(&windowClass)) {
        return "error: no window class";
    }
    POINT before;
    GetCursorPos(&before);
    // Centred on the pointer: at (400, 300) the window covers x 350 to 449 and y 250 to 349, so
    // the one-pixel moves below stay inside it.
    HWND window = CreateWindowExA(WS_EX_TOPMOST, SAMPLE_CLASS, "", WS_POPUP | WS_VISIBLE, before.x - 50,
                                  before.y - 50, 100, 100, NULL, NULL, instance, NULL);
    std::string image = "error: no window";
    if (window) {
        // The pointer moves over the window; Wine gives it the class cursor
        // once the window has answered WM_SETCURSOR for the move.
        for (int step = 0; step < 20; ++step) {
            // Switches between x and x + 1, since setting the same position again would be no
            // move.
            SetCursorPos(before.x + (step % 2), before.y);
            MSG message;
            // The unsigned difference stays right when the tick count wraps to 0.
            for (DWORD start = GetTickCount(); GetTickCount() - start < 25;) {
                while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
                    DispatchMessageA(&message);
                }
                Sleep(5);
            }
        }
        // Sampled while the window is still up, as its class supplies the cursor.
        image = ShownPointerImage();
        // Must come before UnregisterClassA, which fails while a window of the class exists; the
        // next call registers the same name with another cursor.
        DestroyWindow(window);
    }
    UnregisterClassA(SAMPLE_CLASS, instance);
    SetCursorPos(before.x, before.y);
    return image;
}

}  // namespace testsupport
