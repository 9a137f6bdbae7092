// Ranks for one column click: one query per row, the different texts keyed
// and ordered once, the numbers placed by insertIndex.
#include "ui/SortRanks.h"

#include <algorithm>
#include <cstring>
#include <new>

const SortRanks* activeSort = NULL;

namespace {

// Texts take part in a comparison with their first 255 characters.
enum { SORT_TEXT_SIZE = 256 };

// The longest sort key LCMapStringA gives for a text of 255 characters
// stays well inside this; should one not fit, the sort compares texts.
enum { SORT_KEY_SIZE = 4096 };

// A growing byte store that never throws; false when memory runs out.
class BytePool {
public:
    BytePool() : bytes(NULL), size(0), capacity(0) {}
    ~BytePool() { delete[] bytes; }

    bool Append(const void* data, DWORD count, DWORD* offset)
    {
        if (capacity - size < count) {
            DWORD grown = capacity ? capacity : 64 * 1024;
            while (grown - size < count) {
                if (grown > 0x40000000)
                    return false;
                grown *= 2;
            }
            char* larger = new (std::nothrow) char[grown];
            if (larger == NULL)
                return false;
            if (size != 0)
                std::memcpy(larger, bytes, size);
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
    BytePool(const BytePool&);
    BytePool& operator=(const BytePool&);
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
    SortKeyMaker() : locale(GetThreadLocale()), composing(false), checked(false)
    {
        composing = PRIMARYLANGID(LANGIDFROMLCID(locale)) == LANG_ENGLISH
            && SORTIDFROMLCID(locale) == SORT_DEFAULT;
        std::memset(known, 0, sizeof known);
    }

    // The key of `text` (zero-terminated, `length` characters) into `key`;
    // its length, or 0 when none can be had.
    int Make(const char* text, DWORD length, char* key)
    {
        if (composing) {
            const int composed = Compose(text, length, key);
            if (composed > 0 && checked)
                return composed;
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

    int Ask(const char* text, char* key)
    {
        return LCMapStringA(locale, LCMAP_SORTKEY | NORM_IGNORECASE, text, -1, key, SORT_KEY_SIZE);
    }

    // Learns the key of one printable ASCII character.
    void Learn(BYTE c)
    {
        const char one[2] = {char(c), 0};
        char key[16];
        const int length = LCMapStringA(locale, LCMAP_SORTKEY | NORM_IGNORECASE, one, -1, key, sizeof key);
        static const char tail[TAIL] = {1, 1, 1, 1, 0};
        const bool weight = length == 2 + TAIL && std::memcmp(key + 2, tail, TAIL) == 0;
        known[c] = weight ? WEIGHT : OTHER;
        weights[c][0] = key[0];
        weights[c][1] = key[1];
    }

    int Compose(const char* text, DWORD length, char* key)
    {
        if (2 * length + TAIL > SORT_KEY_SIZE)
            return 0;
        char* at = key;
        for (DWORD i = 0; i < length; ++i) {
            const BYTE c = BYTE(text[i]);
            if (c < 0x20 || c > 0x7E)
                return 0;
            if (known[c] == UNKNOWN)
                Learn(c);
            if (known[c] != WEIGHT)
                return 0;
            *at++ = weights[c][0];
            *at++ = weights[c][1];
        }
        for (int i = 0; i < TAIL - 1; ++i)
            *at++ = 1;
        *at++ = 0;
        return int(at - key);
    }

    LCID locale;
    bool composing;  // keys may be put together here
    bool checked;    // a key put together agreed with the locale's own
    BYTE known[128];
    char weights[128][2];
};

DWORD HashText(const char* text, DWORD length)
{
    DWORD hash = 2166136261u;
    for (DWORD i = 0; i < length; ++i)
        hash = (hash ^ BYTE(text[i])) * 16777619u;
    return hash;
}

// The different texts of one column: each gets an id as it is first seen,
// and Rank orders them by their sort keys.
class DistinctTexts {
public:
    DistinctTexts() : slotCount(0), distinctCount(0) {}

    bool Reserve(DWORD rows)
    {
        slotCount = 1;
        while (slotCount < 2 * rows)
            slotCount *= 2;
        if (!slots.Allocate(slotCount) || !entries.Allocate(rows))
            return false;
        std::memset(slots.Get(), 0, slotCount * sizeof(DWORD));
        return true;
    }

    // The id of `text`, added when it is new; false when memory runs out.
    // At most as many texts as Reserve was told.
    bool Add(const char* text, DWORD length, LONG* id)
    {
        DWORD slot = HashText(text, length) & (slotCount - 1);
        while (slots[slot] != 0) {
            const Entry& seen = entries[slots[slot] - 1];
            if (seen.textLength == length && std::memcmp(texts.At(seen.textOffset), text, length) == 0) {
                *id = LONG(slots[slot] - 1);
                return true;
            }
            slot = (slot + 1) & (slotCount - 1);
        }
        Entry& added = entries[distinctCount];
        added.textLength = length;
        // With its zero, for the key.
        if (!texts.Append(text, length + 1, &added.textOffset))
            return false;
        slots[slot] = ++distinctCount;
        *id = LONG(distinctCount - 1);
        return true;
    }

    // ranks[id] for every id: texts whose keys are equal share a rank.
    bool Rank(storm::OwnedArray<LONG>& ranks)
    {
        storm::OwnedArray<DWORD> order;
        if (!ranks.Allocate(distinctCount) || !order.Allocate(distinctCount))
            return false;
        SortKeyMaker maker;
        for (DWORD d = 0; d < distinctCount; ++d) {
            Entry& entry = entries[d];
            char key[SORT_KEY_SIZE];
            const int keyLength = maker.Make(texts.At(entry.textOffset), entry.textLength, key);
            entry.keyLength = DWORD(keyLength);
            if (keyLength <= 0 || !keys.Append(key, DWORD(keyLength), &entry.keyOffset))
                return false;
            order[d] = d;
        }
        std::sort(order.Get(), order.Get() + distinctCount,
                  [this](DWORD a, DWORD b) { return KeyOrder(entries[a], entries[b]) < 0; });
        LONG rank = 0;
        for (DWORD n = 0; n < distinctCount; ++n) {
            if (n != 0 && KeyOrder(entries[order[n - 1]], entries[order[n]]) != 0)
                ++rank;
            ranks[order[n]] = rank;
        }
        return true;
    }

private:
    struct Entry {
        DWORD textOffset;
        DWORD textLength;
        DWORD keyOffset;
        DWORD keyLength;
    };

    int KeyOrder(const Entry& x, const Entry& y) const
    {
        const int byBytes = std::memcmp(keys.At(x.keyOffset), keys.At(y.keyOffset),
                                        std::min(x.keyLength, y.keyLength));
        if (byBytes != 0)
            return byBytes;
        return x.keyLength < y.keyLength ? -1 : (x.keyLength > y.keyLength ? 1 : 0);
    }

    DWORD slotCount;
    DWORD distinctCount;
    storm::OwnedArray<DWORD> slots;  // an id + 1; 0 is free
    storm::OwnedArray<Entry> entries;
    BytePool texts;
    BytePool keys;
};

// The "Bytes" text read as atol reads it: blanks skipped, a sign, then the
// digits up to the first other character. Held inside LONG's range (the
// texts are sizes written as LONGs, so nothing is cut).
LONG ReadNumber(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    LONGLONG value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (value <= 0x80000000LL)
            value = value * 10 + (*text - '0');
    }
    if (negative)
        value = -value;
    return LONG(std::max<LONGLONG>(-0x80000000LL, std::min<LONGLONG>(0x7FFFFFFFLL, value)));
}

}  // namespace

SortRanks::SortRanks(HWND list, ArchiveContext* context, int column)
    : list(list), context(context), column(column), ranked(false), count(0)
{
}

bool SortRanks::Build()
{
    ranked = false;
    if (column != COLUMN_NAME && column != COLUMN_BYTES && column != COLUMN_PATH
        && column != COLUMN_EXTENSION)
        return false;
    const LRESULT rows = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    // Past a quarter of a billion rows the texts' hash table would not fit.
    if (rows < 0 || rows > 0x10000000)
        return false;
    count = DWORD(rows);
    if (!records.Allocate(count) || !numbers.Allocate(count))
        return false;
    for (DWORD i = 0; i < count; ++i)
        records[i] = NULL;
    DistinctTexts texts;
    if (column != COLUMN_BYTES && !texts.Reserve(count))
        return false;

    for (DWORD row = 0; row < count; ++row) {
        char text[SORT_TEXT_SIZE];
        text[0] = 0;
        LVITEMA item;
        ZeroMemory(&item, sizeof item);
        item.mask = LVIF_PARAM | LVIF_TEXT;
        item.iItem = int(row);
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = SORT_TEXT_SIZE;
        if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
            return false;
        const FileItemRecord* record = reinterpret_cast<const FileItemRecord*>(item.lParam);
        if (record == NULL || record->insertIndex < 0 || DWORD(record->insertIndex) >= count
            || records[record->insertIndex] != NULL)
            return false;
        // The control may hand its own copy of the text instead of filling
        // the buffer.
        if (item.pszText != text && item.pszText != NULL)
            lstrcpynA(text, item.pszText, SORT_TEXT_SIZE);
        else if (item.pszText == NULL)
            text[0] = 0;
        const DWORD index = DWORD(record->insertIndex);
        records[index] = record;
        if (column == COLUMN_BYTES)
            numbers[index] = ReadNumber(text);
        else if (!texts.Add(text, DWORD(lstrlenA(text)), &numbers[index]))
            return false;
    }

    if (column != COLUMN_BYTES) {
        storm::OwnedArray<LONG> ranks;
        if (!texts.Rank(ranks))
            return false;
        for (DWORD i = 0; i < count; ++i)
            numbers[i] = ranks[numbers[i]];
    }
    ranked = true;
    return true;
}

LONGLONG SortRanks::NumberOf(const FileItemRecord* record) const
{
    if (record != NULL && record->insertIndex >= 0 && DWORD(record->insertIndex) < count
        && records[record->insertIndex] == record)
        return numbers[record->insertIndex];
    return 0x100000000LL;  // behind every number a row can have
}

int SortRanks::Compare(const FileItemRecord* first, const FileItemRecord* second) const
{
    const LONGLONG a = NumberOf(first);
    const LONGLONG b = NumberOf(second);
    return a < b ? -1 : (a > b ? 1 : 0);
}
