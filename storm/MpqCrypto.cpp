// The MPQ crypt table, name hash and word cipher.
#include "MpqCrypto.h"

#include <cstring>

namespace storm {
namespace {

struct Table {
    uint32_t words[1280];
    // Each byte as the hashes see it: ASCII letters upper case, '/' as a backslash.
    uint8_t folded[256];
    Table() {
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
            folded[c] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : (c == '/' ? '\\' : c));
        }
    }
};

const Table& TheTable() {
    static const Table table;
    return table;
}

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
    return TheTable().words;
}

uint32_t HashName(const char* name, HashType type) {
    const Table& all = TheTable();
    const uint32_t* table = all.words + 256 * type;
    uint32_t a = 0x7FED7FED, b = 0xEEEEEEEE;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        const uint32_t c = all.folded[*p];
        a = table[c] ^ (a + b);
        b = c + a + b + (b << 5) + 3;
    }
    return a;
}

NameHashes HashForLookup(const char* name) {
    const Table& all = TheTable();
    const uint32_t* table = all.words;
    uint32_t a0 = 0x7FED7FED, b0 = 0xEEEEEEEE;
    uint32_t a1 = a0, b1 = b0, a2 = a0, b2 = b0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        const uint32_t c = all.folded[*p];
        a0 = table[c] ^ (a0 + b0);
        b0 = c + a0 + b0 + (b0 << 5) + 3;
        a1 = table[256 + c] ^ (a1 + b1);
        b1 = c + a1 + b1 + (b1 << 5) + 3;
        a2 = table[512 + c] ^ (a2 + b2);
        b2 = c + a2 + b2 + (b2 << 5) + 3;
    }
    return NameHashes{a0, a1, a2};
}

SearchStart HashSearchStart(const char* name) {
    const Table& all = TheTable();
    const uint32_t* table = all.words;
    uint32_t a0 = 0x7FED7FED, b0 = 0xEEEEEEEE;
    uint32_t a1 = a0, b1 = b0;
    // The same steps as HashName's, in an order that leaves the 32-bit
    // build a register for the name pointer.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        const uint32_t c = all.folded[*p];
        a0 = table[c] ^ (a0 + b0);
        a1 = table[256 + c] ^ (a1 + b1);
        b0 = b0 * 33 + a0 + c + 3;
        b1 = b1 * 33 + a1 + c + 3;
    }
    return SearchStart{a0, a1};
}

// The byte forms work word by word on little-endian values, so they are
// independent of the host's byte order and of the buffer's alignment.
void DecryptBytes(uint8_t* data, size_t bytes, uint32_t key) {
    WordDecryptor cipher(key);
    for (size_t i = 0; i + 4 <= bytes; i += 4)
        StoreLE32(data + i, cipher.Next(LoadLE32(data + i)));
}

void EncryptBytes(uint8_t* data, size_t bytes, uint32_t key) {
    const uint32_t* table = TheTable().words;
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
        if (*p == '\\' || *p == '/')
            bare = p + 1;
    }
    uint32_t key = HashName(bare, HASH_FILE_KEY);
    if (fixKey)
        key = (key + blockOffset) ^ fileSize;
    return key;
}

}  // namespace storm
