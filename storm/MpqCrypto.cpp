// The MPQ crypt table, name hash and word cipher.
#include "MpqCrypto.h"

#include <cstring>

namespace storm {
namespace {

struct Table {
    uint32_t words[1280] = {};
    // The name hashes' two per-byte terms, looked up by the byte as it
    // comes: the table word of its folded form (ASCII letters upper case,
    // '/' as a backslash), and that form plus 3. A step then waits on one
    // load instead of a fold and then a load.
    uint32_t wordOfByte[4][256] = {};
    uint32_t addendOfByte[256] = {};
    constexpr Table() {
        uint32_t seed = 0x00100001;
        for (unsigned column = 0; column < 256; ++column) {
            for (unsigned row = 0; row < 5; ++row) {
                seed = (seed * 125 + 3) % 0x2AAAAB;
                const uint32_t high = seed & 0xFFFF;
                seed = (seed * 125 + 3) % 0x2AAAAB;
                const uint32_t low = seed & 0xFFFF;
                words[column + 256 * row] = (high << 16) | low;
            }
        }
        for (unsigned c = 0; c < 256; ++c) {
            const unsigned folded = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : (c == '/' ? '\\' : c);
            for (unsigned type = 0; type < 4; ++type) {
                wordOfByte[type][c] = words[256 * type + folded];
            }
            addendOfByte[c] = folded + 3;
        }
    }
};

// Made by the compiler: no start-up work, and no first-use check in every
// hash.
constexpr Table TABLE;

inline uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

const uint32_t* CryptTable() {
    return TABLE.words;
}

// `value`, passed through an empty asm: the compiler must hold it whole at
// this point, so it cannot regroup the additions that make it with those
// that use it.
inline uint32_t Whole(uint32_t value) {
#if defined(__GNUC__)
    __asm__("" : "+r"(value));
#endif
    return value;
}

// One step of a name hash over a byte c folded to c': a = word(c') ^ (a + b),
// then b = c' + a + b + 32b + 3. The part of b that does not wait for the
// new a is summed first, as two terms side by side, so the chain from one
// byte to the next is three operations long: a + b, the xor, and the last
// addition. Left to itself the compiler sums the terms one after another
// and the chain grows by one.
struct HashState {
    uint32_t a = 0x7FED7FED;
    uint32_t b = 0xEEEEEEEE;
    void Step(uint32_t word, uint32_t addend) {
        const uint32_t rest = Whole(b + addend) + (b << 5);
        a = word ^ (a + b);
        b = a + rest;
    }
};

uint32_t HashName(const char* name, HashType type) {
    const Table& all = TABLE;
    const uint32_t* words = all.wordOfByte[type];
    HashState h;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        h.Step(words[*p], all.addendOfByte[*p]);
    }
    return h.a;
}

NameHashes HashForLookup(const char* name) {
    const Table& all = TABLE;
    HashState index, nameA, nameB;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        const uint32_t addend = all.addendOfByte[*p];
        index.Step(all.wordOfByte[HASH_TABLE_INDEX][*p], addend);
        nameA.Step(all.wordOfByte[HASH_NAME_A][*p], addend);
        nameB.Step(all.wordOfByte[HASH_NAME_B][*p], addend);
    }
    return NameHashes{index.a, nameA.a, nameB.a};
}

// Both chains side by side in general registers: seven of them hold the
// two states, the name pointer, the byte and one partial sum.
SearchStart HashSearchStart(const char* name) {
    const Table& all = TABLE;
    HashState index, nameA;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        const uint32_t addend = all.addendOfByte[*p];
        index.Step(all.wordOfByte[HASH_TABLE_INDEX][*p], addend);
        nameA.Step(all.wordOfByte[HASH_NAME_A][*p], addend);
    }
    return SearchStart{index.a, nameA.a};
}

// The byte forms work word by word on little-endian values, so they are
// independent of the host's byte order and of the buffer's alignment.
void DecryptBytes(uint8_t* data, size_t bytes, uint32_t key) {
    WordDecryptor cipher(key);
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        StoreLE32(data + i, cipher.Next(LoadLE32(data + i)));
    }
}

void EncryptBytes(uint8_t* data, size_t bytes, uint32_t key) {
    const uint32_t* table = TABLE.words;
    uint32_t b = 0xEEEEEEEE;
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        b += table[0x400 + (key & 0xFF)];
        const uint32_t plain = LoadLE32(data + i);
        StoreLE32(data + i, plain ^ (key + b));
        key = ((~key << 21) + 0x11111111) | (key >> 11);
        b = plain + b + (b << 5) + 3;
    }
}

uint32_t FileKey(const char* name, bool fixKey, uint32_t blockOffset, uint32_t fileSize) {
    const char* bare = name;
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            bare = p + 1;
        }
    }
    uint32_t key = HashName(bare, HASH_FILE_KEY);
    if (fixKey) {
        key = (key + blockOffset) ^ fileSize;
    }
    return key;
}

}  // namespace storm
