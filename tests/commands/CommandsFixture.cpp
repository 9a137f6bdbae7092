// The file commands' test fixture (see CommandsFixture.h).
#include "CommandsFixture.h"

#include "archive/ArchiveContext.h"
#include "storm/MpqCrypto.h"
#include "tests/support/win32/ListViewReader.h"

#include <algorithm>

namespace {

const char parentClassName[] = "LindrelCommandsTestParent";
const int FILE_LIST_ID = 1001;
const DWORD FILE_LIST_STYLE = 0x54800049;

// The list whose notices the parent hands on; null between tests.
FileListView* notifiedList = nullptr;

// Hands on just the notices that carry the list's control id; other messages get the default
// handling. The null check covers notices that arrive while no list is set.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->idFrom == FILE_LIST_ID && notifiedList)
            notifiedList->OnNotify(header);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void RegisterParentClass()
{
    // A window class can be registered once per process under a name, so later tests skip it.
    // After a failed registration the flag stays false and the next call tries again.
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ParentProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = parentClassName;
    registered = RegisterClassA(&windowClass) != 0;
}

}  // namespace

// Answers true for a folder as well as a file, since both have attributes.
bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void CommandsFixture::SetUp()
{
    folder = new ScratchFolder("commands");
    scratch = folder->Path();
}

void CommandsFixture::TearDown()
{
    // The list goes before the folder, because deleting its object releases the archive, which may
    // lie in that folder. This also works for a test that opened no list.
    CloseFileList();
    delete folder;
    folder = nullptr;
}

Bytes CommandsFixture::WriteArchive(const std::string& name,
                                    const std::vector<mpqwriter::Member>& members,
                                    const mpqwriter::Options& options)
{
    const Bytes archive = mpqwriter::BuildArchive(members, options);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
    // give back the bytes.
    EXPECT_FALSE(archive.empty()) << "the writer could not build " << name;
    EXPECT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\" + name, archive)) << name;
    return archive;
}

// Builds the archive in memory, decrypts its block table, overwrites the size fields and encrypts
// the table again before writing. There must be no more claimed sizes than members; with fewer,
// the remaining members keep their true size.
void CommandsFixture::WriteArchiveClaimingSizes(const std::string& name,
                                                 const std::vector<mpqwriter::Member>& members,
                                                 const std::vector<uint32_t>& claimed)
{
    mpqwriter::Layout layout;
    Bytes archive = mpqwriter::BuildArchive(members, mpqwriter::Options(), &layout);
    ASSERT_FALSE(archive.empty());
    // The MPQ header keeps its count of block entries at offset 0x1C, low byte first: bytes 05 01
    // 00 00 give 0x105, or 261 entries.
    const size_t countAt = size_t(layout.headerOffset) + 0x1C;
    const uint32_t blockCount = uint32_t(archive[countAt]) | uint32_t(archive[countAt + 1]) << 8 |
                                uint32_t(archive[countAt + 2]) << 16 | uint32_t(archive[countAt + 3]) << 24;
    uint8_t* table = archive.data() + layout.blockTableOffset;
    const uint32_t key = storm::HashName("(block table)", storm::HASH_FILE_KEY);
    // Each entry takes 16 bytes, so 5 entries mean 80 bytes to decrypt.
    storm::DecryptBytes(table, blockCount * 16, key);
    // Entries are found through blockIndexes, not by member order: for block index 3 the size
    // field starts at 3 * 16 + 8 = 56 bytes into the table.
    for (size_t i = 0; i < claimed.size(); ++i) {
        // A block entry: offset, stored size, size, flags.
        uint8_t* size = table + layout.blockIndexes[i] * 16 + 8;
        // Stored low byte first: 0x00012345 becomes 45 23 01 00.
        for (int byte = 0; byte < 4; ++byte)
            size[byte] = uint8_t(claimed[i] >> (8 * byte));
    }
    // The cipher's running key depends on the plain values before it, so one changed size alters
    // everything encrypted after it. The whole table must be encrypted again, not just the changed
    // fields.
    storm::EncryptBytes(table, blockCount * 16, key);
    ASSERT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\" + name, archive)) << name;
}

void CommandsFixture::WriteList(const std::string& name, const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& line : names)
        text += line + "\r\n";
    EXPECT_TRUE(mpqwriter::WriteFileBytes(scratch + "\\" + name, Bytes(text.begin(), text.end()))) << name;
}

void CommandsFixture::WriteDefaultArchive(const std::vector<mpqwriter::Member>& members)
{
    WriteArchive("dezazov.mpq", members);
    std::vector<std::string> names;
    for (const mpqwriter::Member& member : members)
        names.push_back(member.name);
    WriteList("ve_rure.txt", names);
}

void CommandsFixture::OpenFileList()
{
    // Closing first lets a test open the list a second time without leaking the earlier window and
    // object.
    CloseFileList();
    RegisterParentClass();
    parent = CreateWindowExA(0, parentClassName, "Lindrel commands test", WS_OVERLAPPEDWINDOW,
                             20, 20, 640, 420, NULL, NULL, GetModuleHandleA(NULL), NULL);
    ASSERT_TRUE(parent != NULL);
    // Left hidden: on a display without a window manager, destroying a shown
    // top-level window waits seconds for the display server.
    RECT client;
    GetClientRect(parent, &client);
    fileList = new FileListView;
    // Set before Create, so that notices sent during creation already reach the list object.
    notifiedList = fileList;
    // The child id passed here is the one ParentProc compares with idFrom.
    list = fileList->Create("", FILE_LIST_STYLE, client.left, client.top, client.right - client.left,
                            client.bottom - client.top, parent,
                            reinterpret_cast<HMENU>(FILE_LIST_ID), GetModuleHandleA(NULL));
    ASSERT_TRUE(list != NULL);
    ASSERT_TRUE(fileList->context != nullptr);
    ASSERT_TRUE(fileList->context->stormModule != NULL) << "no storm.dll beside the test program";
    fileList->Populate();
}

// The parent goes first: destroying the list reports every row, which
// frees the records; then the list object releases the archive side.
void CommandsFixture::CloseFileList()
{
    if (parent)
        DestroyWindow(parent);
    // Cleared only after DestroyWindow has returned, as the row notices sent during it must still
    // reach OnNotify, and before the object they would go to is deleted.
    notifiedList = nullptr;
    delete fileList;
    fileList = nullptr;
    parent = NULL;
    list = NULL;
}

std::vector<ShownRow> CommandsFixture::Rows() const
{
    using testsupport::ItemText;
    std::vector<ShownRow> rows;
    const int count = testsupport::ItemCount(list);
    for (int row = 0; row < count; ++row) {
        // The texts are copies, but the record pointer is the row's own item data and must not be
        // used once the row is gone.
        rows.push_back({ItemText(list, row, 0), ItemText(list, row, 1), ItemText(list, row, 2),
                        ItemText(list, row, 3),
                        reinterpret_cast<FileItemRecord*>(testsupport::ItemData(list, row))});
    }
    return rows;
}

std::vector<std::string> CommandsFixture::Column(int column) const
{
    return testsupport::ColumnTexts(list, column);
}

void CommandsFixture::SelectRows(const std::vector<int>& rows)
{
    LVITEMA state = {};
    // The mask limits the change to the selected state, so the focus row stays as it was.
    state.stateMask = LVIS_SELECTED;
    state.state = 0;
    // Index -1 addresses all rows, clearing any earlier selection.
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED;
    for (int row : rows)
        SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    // Fails if a row does not exist or is given twice: {1, 1} selects one row but counts two.
    ASSERT_EQ(size_t(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0)), rows.size());
}

void CommandsFixture::SelectAllRows()
{
    std::vector<int> rows;
    const int count = testsupport::ItemCount(list);
    for (int row = 0; row < count; ++row)
        rows.push_back(row);
    SelectRows(rows);
}

void CommandsFixture::ClickHeader(int column)
{
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(header != NULL);
    RECT box;
    ASSERT_TRUE(SendMessageA(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&box)));
    // The middle of the header item keeps the click away from its edges, where a press would drag
    // the column width. An item from 100 to 180 is clicked at 140.
    const LPARAM point = MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageA(header, WM_LBUTTONUP, 0, point);
}

std::vector<std::string> CommandsFixture::ScratchNames() const
{
    return NamesIn(scratch);
}

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    // A folder that cannot be searched gives an empty result, the same as an empty folder.
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..")
                names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // The search order depends on the file system; sorting lets tests compare two results
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}
