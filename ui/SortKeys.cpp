// The sort keys of one column click, made from the rows' records as the
// control hands them and kept by insertion index.
#include "ui/SortKeys.h"

#include "archive/ArchiveContext.h"
#include "archive/StormFileRecord.h"

#include <algorithm>
#include <cstring>
#include <new>

SortKeys* activeSort = nullptr;

// A growing byte store that never throws; false when memory runs out.
class BytePool {
public:
    BytePool() : bytes(nullptr), size(0), capacity(0) {}
    ~BytePool() { delete[] bytes; }
    BytePool(const BytePool&) = delete;
    BytePool& operator=(const BytePool&) = delete;

    // An empty key takes no room: the store may not have bytes yet.
    bool Append(const void* data, DWORD count, DWORD* offset) {
        if (count == 0) {
            *offset = size;
            return true;
        }
        if (capacity - size < count) {
            DWORD grown = capacity ? capacity : 64 * 1024;
            while (grown - size < count) {
                if (grown > 0x40000000) {
                    return false;
                }
                grown *= 2;
            }
            char* larger = new (std::nothrow) char[grown];
            if (larger == nullptr) {
                return false;
            }
            if (size != 0) {
                std::memcpy(larger, bytes, size);
            }
            delete[] bytes;
            bytes = larger;
            capacity = grown;
        }
        std::memcpy(bytes + size, data, count);
        *offset = size;
        size += count;
        return true;
    }
    const char* At(DWORD offset) const { return bytes + offset; }

private:
    char* bytes;
    DWORD size;
    DWORD capacity;
};

// The sort keys of texts, as LCMapStringA makes them with the flags that
// lstrcmpiA compares with (the thread's locale, case ignored): keys compare
// byte for byte as the texts compare.
//
// A key costs about as much as one comparison of two texts, so for most
// texts it is put together here instead: where the locale's letters have
// no contractions (English), a character whose own key is just a primary
// weight (letters, digits, most punctuation) adds that weight, and a text
// made only of such characters has as its key their weights in order and
// the four empty sections behind them. Each character's key is asked once
// per click; a text with any other character (a hyphen or an apostrophe,
// which the locale weighs apart, a byte from 128 up) is keyed by
// LCMapStringA. The first key put together is checked against
// LCMapStringA's, and on any difference every text goes to LCMapStringA.
class SortKeyMaker {
public:
    SortKeyMaker() : locale(GetThreadLocale()), composing(false), checked(false) {
        composing =
            PRIMARYLANGID(LANGIDFROMLCID(locale)) == LANG_ENGLISH && SORTIDFROMLCID(locale) == SORT_DEFAULT;
        std::memset(known, 0, sizeof known);
    }

    // The key of `text` (zero-terminated, `length` characters) into `key`;
    // its length, or 0 when none can be had.
    int Make(const char* text, DWORD length, char* key) {
        if (composing) {
            const int composed = Compose(text, length, key);
            if (composed > 0 && checked) {
                return composed;
            }
            if (composed > 0) {
                char asked[SORT_KEY_SIZE];
                const int askedLength = Ask(text, asked);
                checked = true;
                composing = askedLength == composed && std::memcmp(asked, key, composed) == 0;
                std::memcpy(key, asked, askedLength > 0 ? askedLength : 0);
                return askedLength;
            }
        }
        return Ask(text, key);
    }

private:
    enum { UNKNOWN = 0, WEIGHT = 1, OTHER = 2 };
    // Behind the primary weights: the diacritic, case and special sections,
    // empty, and the closing zero.
    static const int TAIL = 5;

    int Ask(const char* text, char* key) {
        return LCMapStringA(locale, LCMAP_SORTKEY | NORM_IGNORECASE, text, -1, key, SORT_KEY_SIZE);
    }

    // Learns the key of one printable ASCII character.
    void Learn(BYTE c) {
        const char one[2] = {char(c), 0};
        char key[16];
        const int length = LCMapStringA(locale, LCMAP_SORTKEY | NORM_IGNORECASE, one, -1, key, sizeof key);
        static const char TAIL_BYTES[TAIL] = {1, 1, 1, 1, 0};
        const bool weight = length == 2 + TAIL && std::memcmp(key + 2, TAIL_BYTES, TAIL) == 0;
        known[c] = weight ? WEIGHT : OTHER;
        weights[c][0] = key[0];
        weights[c][1] = key[1];
    }

    int Compose(const char* text, DWORD length, char* key) {
        if (2 * length + TAIL > SORT_KEY_SIZE) {
            return 0;
        }
        char* at = key;
        for (DWORD i = 0; i < length; ++i) {
            const BYTE c = BYTE(text[i]);
            if (c < 0x20 || c > 0x7E) {
                return 0;
            }
            if (known[c] == UNKNOWN) {
                Learn(c);
            }
            if (known[c] != WEIGHT) {
                return 0;
            }
            *at++ = weights[c][0];
            *at++ = weights[c][1];
        }
        for (int i = 0; i < TAIL - 1; ++i) {
            *at++ = 1;
        }
        *at++ = 0;
        return int(at - key);
    }

    LCID locale;
    bool composing;  // keys may be put together here
    bool checked;    // a key put together agreed with the locale's own
    BYTE known[128];
    char weights[128][2];
};

int CompareSortTexts(const char* a, const char* b) {
    if (std::strcmp(a, b) == 0) {
        return 0;
    }
    const int order = lstrcmpiA(a, b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

SortKeys::SortKeys(HWND listWindow, ArchiveContext* archiveContext, int sortColumn)
    : list(listWindow),
      context(archiveContext),
      column(sortColumn),
      count(0),
      keys(nullptr),
      maker(nullptr) {}

SortKeys::~SortKeys() {
    delete keys;
    delete maker;
}

bool SortKeys::Prepare() {
    count = 0;
    maker = new (std::nothrow) SortKeyMaker;
    if (column != COLUMN_BYTES && maker == nullptr) {
        return false;
    }
    const LRESULT rows = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    if (rows <= 0 || rows > 0x10000000) {
        return rows == 0;
    }
    keys = new (std::nothrow) BytePool;
    if (keys == nullptr) {
        return false;
    }
    records.reset(new (std::nothrow) const FileItemRecord*[size_t(rows)]);
    if (records == nullptr) {
        return false;
    }
    places.reset(new (std::nothrow) Place[size_t(rows)]);
    if (places == nullptr) {
        return false;
    }
    for (LRESULT i = 0; i < rows; ++i) {
        records[i] = nullptr;
    }
    count = DWORD(rows);
    return true;
}

// The text the row of `record` shows in the column, cut to 255 characters,
// as Populate made it from the member's full name.
DWORD SortKeys::TextOf(const FileItemRecord* record, char* text) const {
    text[0] = 0;
    if (record == nullptr) {
        return 0;
    }
    const char* fullName = static_cast<const StormFileRecord*>(record->file)->fileName;
    if (column == COLUMN_NAME) {
        lstrcpynA(text, fullName + record->nameOffset, SORT_TEXT_SIZE);
    } else {
        NameParts parts;
        SplitFullName(fullName, &parts);
        lstrcpynA(text, column == COLUMN_PATH ? parts.path : parts.extension, SORT_TEXT_SIZE);
    }
    return DWORD(lstrlenA(text));
}

SortKeys::Key SortKeys::MakeKey(const FileItemRecord* record, char* scratch) const {
    Key key = {scratch, false, 0, 0, 0};
    if (column == COLUMN_BYTES) {
        key.number = record != nullptr && context != nullptr ? LONG(context->QueryFileSize(record->file)) : 0;
        return key;
    }
    char text[SORT_TEXT_SIZE];
    const DWORD length = TextOf(record, text);
    const int made = maker ? maker->Make(text, length, scratch) : 0;
    key.length = made > 0 ? DWORD(made) : 0;
    return key;
}

SortKeys::Key SortKeys::KeyOf(const FileItemRecord* record, char* scratch) {
    const bool placed = record != nullptr && record->insertIndex >= 0 && DWORD(record->insertIndex) < count;
    if (!placed) {
        return MakeKey(record, scratch);
    }
    const DWORD index = DWORD(record->insertIndex);
    if (records[index] == record) {
        const Place& place = places[index];
        const Key key = {nullptr, true, place.offset, place.length, place.number};
        return key;
    }
    const Key made = MakeKey(record, scratch);
    // Kept for the next comparison, unless another record holds the place.
    Place& place = places[index];
    if (records[index] == nullptr && keys->Append(made.made, made.length, &place.offset)) {
        records[index] = record;
        place.length = made.length;
        place.number = made.number;
    }
    return made;
}

const char* SortKeys::BytesOf(const Key& key) const {
    return key.kept ? keys->At(key.offset) : key.made;
}

int SortKeys::Compare(const FileItemRecord* first, const FileItemRecord* second) {
    char scratchA[SORT_KEY_SIZE];
    char scratchB[SORT_KEY_SIZE];
    const Key a = KeyOf(first, scratchA);
    const Key b = KeyOf(second, scratchB);
    if (column == COLUMN_BYTES) {
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    }
    // Every text's key holds at least its closing sections, so an empty one
    // is a key that could not be made (no key maker, or the locale gave
    // none): the texts themselves are compared, as the keys would order them.
    if (a.length == 0 || b.length == 0) {
        char textA[SORT_TEXT_SIZE];
        char textB[SORT_TEXT_SIZE];
        TextOf(first, textA);
        TextOf(second, textB);
        return CompareSortTexts(textA, textB);
    }
    const int byBytes = std::memcmp(BytesOf(a), BytesOf(b), std::min(a.length, b.length));
    if (byBytes != 0) {
        return byBytes < 0 ? -1 : 1;
    }
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}
