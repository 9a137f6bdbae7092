// The MPQ format's name hashes and its table/sector cipher. Shared by the
// reader and by our test-archive writer; both are checked against the
// format's published check values, so a mistake here cannot hide.
#ifndef STORM_MPQCRYPTO_H
#define STORM_MPQCRYPTO_H

#include <cstddef>
#include <cstdint>

namespace storm {

enum HashType : unsigned {
    HASH_TABLE_INDEX = 0,
    HASH_NAME_A = 1,
    HASH_NAME_B = 2,
    HASH_FILE_KEY = 3,
};

// The 1280-word table that drives both hashing and encryption. Always the
// same address, which the compiler is told, so that two ciphers at work
// side by side share one register for it.
[[gnu::const]] const uint32_t* CryptTable();

// H(name, type) over a zero-terminated name. ASCII letters are folded to
// upper case and '/' is hashed as '\', so lookups ignore case and separator.
uint32_t HashName(const char* name, HashType type);

// The three hashes a hash-table lookup needs, computed in one pass.
struct NameHashes {
    uint32_t index;
    uint32_t nameA;
    uint32_t nameB;
};
NameHashes HashForLookup(const char* name);

// The two hashes that start a lookup, in one pass: where the search begins
// and the first name check. Most names of a big list are not in the
// archive, and those never need the second check.
struct SearchStart {
    uint32_t index;
    uint32_t nameA;
};
SearchStart HashSearchStart(const char* name);

// The table cipher as a running state, for decoding a table while it is
// parsed: Next gives the plain word of each cipher word, in stream order.
// DecryptBytes is this over a buffer.
class WordDecryptor {
public:
    explicit WordDecryptor(uint32_t startKey)
        : table(CryptTable() + 0x400), key(startKey), seed(0xEEEEEEEE) {}
    uint32_t Next(uint32_t cipher) {
        seed += table[key & 0xFF];
        const uint32_t plain = cipher ^ (key + seed);
        key = ((~key << 21) + 0x11111111) | (key >> 11);
        seed = plain + seed + (seed << 5) + 3;
        return plain;
    }

private:
    const uint32_t* table;
    uint32_t key;
    uint32_t seed;
};

// Decrypts or encrypts a buffer in place as little-endian 32-bit words;
// 1..3 trailing bytes stay as they are.
void DecryptBytes(uint8_t* data, size_t bytes, uint32_t key);
void EncryptBytes(uint8_t* data, size_t bytes, uint32_t key);

// The key of a member: H(bare name, 3), where the bare name follows the last
// '\' or '/'; with the fix-key flag it is then tied to the block's place.
uint32_t FileKey(const char* name, bool fixKey, uint32_t blockOffset, uint32_t fileSize);

}  // namespace storm

#endif
