// The benchmark parent window and its file list.
#include "bench/win32/ListHarness.h"

#include "archive/ArchiveContext.h"
#include "bench/BenchTiming.h"

namespace bench {
namespace {

// Hosts one FileListView in a visible parent window and drives it with list-view messages. The
// constructor builds both and inserts the columns; Open then loads an archive into the view's
// context, but rows appear only once the caller runs Populate. Notices from the list come back
// through ParentProc, which finds the view in notifiedView.
const char kParentClass[] = "LindrelBenchParent";
const int kListId = 1001;
const DWORD kListStyle = 0x54800049;

// The window procedure gets no harness pointer, so the view is kept here; only one harness can be
// served at a time.
FileListView* notifiedView = nullptr;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->idFrom == UINT_PTR(kListId) && notifiedView) notifiedView->OnNotify(header);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ListHarness::ListHarness() : parent_(NULL), view_(NULL) {
    // Registers the common control classes before the list is created.
    InitCommonControls();
    HINSTANCE instance = GetModuleHandleA(NULL);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ParentProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
    windowClass.lpszClassName = kParentClass;
    RegisterClassA(&windowClass);
    parent_ = CreateWindowExA(0, kParentClass, "Lindrel benchmark", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, NULL,
                              NULL, instance, NULL);
    if (!parent_) Fail("no parent window");
    ShowWindow(parent_, SW_SHOW);
    RECT client;
    GetClientRect(parent_, &client);
    view_ = new FileListView;
    // Set before Create, so notices sent while the control is being made already reach the view.
    notifiedView = view_;
    if (!view_->Create("", kListStyle, 0, 0, client.right, client.bottom, parent_,
                       reinterpret_cast<HMENU>(kListId), instance) ||
        !view_->context)
        Fail("no file list");
    // The first Populate inserts the columns; nothing is open yet.
    view_->Populate();
    Pump();
}

ListHarness::~ListHarness() {
    // The rows go first, while notifiedView is still set, since their records are freed through
    // OnNotify. Clearing the pointer next keeps later notices, such as those from DestroyWindow,
    // away from the deleted view.
    Clear();
    notifiedView = nullptr;
    delete view_;
    DestroyWindow(parent_);
}

bool ListHarness::Open(const std::string& archive, const std::string& list, DWORD expected) {
    Clear();
    // OpenWithList gets only the archive's name, so the list's path is put in the context
    // beforehand; lstrcpynA cuts it to fit, terminator included.
    lstrcpynA(view_->context->listPath, list.c_str(), ARCHIVE_PATH_SIZE);
    view_->context->OpenWithList(archive.c_str());
    return view_->context->openFileCount == expected;
}

std::vector<FileItemRecord*> ListHarness::Records() {
    const int count = int(SendMessageA(List(), LVM_GETITEMCOUNT, 0, 0));
    std::vector<FileItemRecord*> records;
    records.reserve(count);
    for (int row = 0; row < count; ++row) {
        LVITEMA item = {};
        // Each row's lParam holds its record pointer, which is good only until the row is deleted.
        item.mask = LVIF_PARAM;
        item.iItem = row;
        SendMessageA(List(), LVM_GETITEMA, 0, LPARAM(&item));
        records.push_back(reinterpret_cast<FileItemRecord*>(item.lParam));
    }
    return records;
}

void ListHarness::Clear() {
    view_->DeleteAllRows();
    Pump();
}

void ListHarness::SelectFirst(int count) {
    LVITEMA item = {};
    // The mask limits both passes to the selection bit, leaving focus and other states alone.
    item.stateMask = LVIS_SELECTED;
    item.state = 0;
    // Row -1 means every row, so an earlier selection is dropped before rows 0 to count - 1 are
    // marked.
    SendMessageA(List(), LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&item));
    item.state = LVIS_SELECTED;
    for (int row = 0; row < count; ++row) SendMessageA(List(), LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
}

void ListHarness::Show(bool shown) {
    ShowWindow(parent_, shown ? SW_SHOW : SW_HIDE);
    Pump();
}

void ListHarness::Pump() {
    MSG message;
    // PeekMessageA does not wait, so the loop ends once the thread's queue is empty.
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace bench
