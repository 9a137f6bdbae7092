// A parent window with the real file list in it, made as the main window
// makes it, for the list-view, extraction and memory benchmarks. Like the
// main window, the parent hands the list's notices to OnNotify.
#ifndef BENCH_WIN32_LISTHARNESS_H
#define BENCH_WIN32_LISTHARNESS_H

#include "ui/FileListView.h"

#include <string>
#include <vector>

namespace bench {

class ListHarness {
public:
    ListHarness();
    ~ListHarness();
    ListHarness(const ListHarness&) = delete;
    ListHarness& operator=(const ListHarness&) = delete;

    // Points the context at the list and opens the archive (paths relative
    // to the current directory); false when the count is not `expected`.
    bool Open(const std::string& archive, const std::string& list, DWORD expected);

    FileListView& View() { return *view_; }
    HWND List() { return view_->GetHwnd(); }
    ArchiveContext& Context() { return *view_->context; }

    // Every row's record, top to bottom.
    std::vector<FileItemRecord*> Records();
    // Deletes every row (each record freed through OnNotify).
    void Clear();
    // Selects exactly the first `count` rows.
    void SelectFirst(int count);
    // Hands the control's pending paints and notices on.
    void Pump();
    // Shows or hides the parent window, and so the list.
    void Show(bool shown);

private:
    HWND parent_;
    FileListView* view_;
};

}  // namespace bench

#endif
