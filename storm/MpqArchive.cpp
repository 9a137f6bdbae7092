// Header search, table reading and name lookup.
#include "storm/MpqArchive.h"

#include "storm/MpqCrypto.h"
#include "storm/MpqFormat.h"

#include <cstring>

namespace storm {
namespace {

const uint32_t kHeaderStep = 512;
const size_t kScanWindow = 64 * 1024;  // header candidates are looked at this many bytes at a time
const uint32_t kHeaderBytesV1 = 32;
const uint32_t kHeaderBytesV2 = 44;
const uint32_t kHashEntryBytes = 16;
const uint32_t kBlockEntryBytes = 16;

bool IsArchiveMagic(const uint8_t* p) { return p[0] == 'M' && p[1] == 'P' && p[2] == 'Q' && p[3] == 0x1A; }
bool IsUserDataMagic(const uint8_t* p) { return p[0] == 'M' && p[1] == 'P' && p[2] == 'Q' && p[3] == 0x1B; }
bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

uint64_t Archive::BytesFrom(uint64_t offset) const {
    const uint64_t archiveBytes = sourceSize_ - headerPosition_;
    return offset < archiveBytes ? archiveBytes - offset : 0;
}

bool Archive::Open(ByteSource* source) {
    source_ = source;
    sourceSize_ = source->Size();
    hashTable_.Release();
    blockTable_.Release();

    uint8_t window[kScanWindow];
    for (uint64_t windowStart = 0; windowStart < sourceSize_; windowStart += kScanWindow) {
        const uint64_t left = sourceSize_ - windowStart;
        const size_t windowBytes = left < kScanWindow ? size_t(left) : kScanWindow;
        if (!source->ReadAt(windowStart, window, windowBytes)) return false;
        for (size_t at = 0; at < windowBytes && windowBytes - at >= 4; at += kHeaderStep) {
            const uint64_t position = windowStart + at;
            HeaderOutcome outcome = HeaderOutcome::Implausible;
            if (IsArchiveMagic(window + at)) {
                outcome = TryHeader(position);
            } else if (IsUserDataMagic(window + at)) {
                // The block's word at +8 says where its archive header lies.
                uint8_t field[4];
                uint8_t magic[4];
                if (source->ReadAt(position + 8, field, 4)) {
                    const uint64_t target = position + LoadWord(field);
                    if (source->ReadAt(target, magic, 4) && IsArchiveMagic(magic)) outcome = TryHeader(target);
                }
            }
            if (outcome == HeaderOutcome::Opened) return true;
            if (outcome == HeaderOutcome::Failed) return false;
        }
    }
    return false;
}

Archive::HeaderOutcome Archive::TryHeader(uint64_t position) {
    uint8_t header[kHeaderBytesV2] = {};
    const uint64_t available = sourceSize_ - position;
    if (available < kHeaderBytesV1 || !source_->ReadAt(position, header, kHeaderBytesV1))
        return HeaderOutcome::Implausible;

    const uint32_t headerSize = LoadWord(header + 0x04);
    const uint16_t version = LoadHalf(header + 0x0C);
    const uint16_t shift = LoadHalf(header + 0x0E);
    uint64_t hashOffset = LoadWord(header + 0x10);
    uint64_t blockOffset = LoadWord(header + 0x14);
    const uint32_t hashEntries = LoadWord(header + 0x18);
    const uint32_t blockEntries = LoadWord(header + 0x1C);
    uint64_t highWordOffset = 0;

    // Damaged and protected archives often carry wrong size and version
    // fields; only a header that claims the second version and is big enough
    // for it is read with its extra fields.
    const bool second = version >= 1 && headerSize >= kHeaderBytesV2;
    if (second) {
        if (available < kHeaderBytesV2 ||
            !source_->ReadAt(position + kHeaderBytesV1, header + kHeaderBytesV1, kHeaderBytesV2 - kHeaderBytesV1))
            return HeaderOutcome::Implausible;
        highWordOffset = uint64_t(LoadWord(header + 0x20)) | uint64_t(LoadWord(header + 0x24)) << 32;
        hashOffset |= uint64_t(LoadHalf(header + 0x28)) << 32;
        blockOffset |= uint64_t(LoadHalf(header + 0x2A)) << 32;
    }

    if (shift > kMaxSectorShift || !IsPowerOfTwo(hashEntries) || hashOffset >= available)
        return HeaderOutcome::Implausible;

    headerPosition_ = position;
    formatVersion_ = second ? 2 : 1;
    sectorShift_ = shift;
    hashTableEntries_ = hashEntries;
    // Later versions may carry only newer tables; we read the classic ones.
    if (hashOffset == 0 || blockOffset == 0) return HeaderOutcome::Failed;
    if (!ReadHashTable(hashOffset) || !ReadBlockTable(blockOffset, blockEntries, highWordOffset)) {
        hashTable_.Release();
        blockTable_.Release();
        return HeaderOutcome::Failed;
    }
    return HeaderOutcome::Opened;
}

bool Archive::ReadHashTable(uint64_t offset) {
    // A table that runs past the end of the source is read as far as it
    // exists; the entries behind that are empty.
    const uint64_t fit = BytesFrom(offset) / kHashEntryBytes;
    const size_t present = size_t(fit < hashTableEntries_ ? fit : hashTableEntries_);
    if (!hashTable_.Allocate(present)) return false;
    if (present == 0) return true;

    uint8_t* raw = reinterpret_cast<uint8_t*>(hashTable_.Get());
    const size_t bytes = present * kHashEntryBytes;
    if (!source_->ReadAt(headerPosition_ + offset, raw, bytes)) return false;
    DecryptBytes(raw, bytes, HashName("(hash table)", HASH_FILE_KEY));
    static_assert(sizeof(HashEntry) == kHashEntryBytes, "hash entries are read in place");
    // Each entry is parsed from its own bytes before it is written back over them.
    for (size_t i = 0; i < present; ++i) {
        const uint8_t* p = raw + i * kHashEntryBytes;
        HashEntry e;
        e.nameA = LoadWord(p);
        e.nameB = LoadWord(p + 4);
        e.locale = LoadHalf(p + 8);
        e.platform = LoadHalf(p + 10);
        e.blockIndex = LoadWord(p + 12);
        hashTable_[i] = e;
    }
    return true;
}

bool Archive::ReadBlockTable(uint64_t offset, uint32_t entries, uint64_t highWordOffset) {
    const uint64_t fit = BytesFrom(offset) / kBlockEntryBytes;
    const size_t present = size_t(fit < entries ? fit : entries);
    if (!blockTable_.Allocate(present)) return false;
    if (present == 0) return true;

    // The raw table is read into a buffer of its own: entries are wider in
    // memory than on disk.
    OwnedArray<uint8_t> raw;
    const size_t bytes = present * kBlockEntryBytes;
    if (!raw.Allocate(bytes) || !source_->ReadAt(headerPosition_ + offset, raw.Get(), bytes)) return false;
    DecryptBytes(raw.Get(), bytes, HashName("(block table)", HASH_FILE_KEY));

    // The high-word table is plain; missing values count as 0.
    OwnedArray<uint8_t> highWords;
    size_t highWordsPresent = 0;
    if (highWordOffset != 0) {
        const uint64_t highFit = BytesFrom(highWordOffset) / 2;
        highWordsPresent = size_t(highFit < present ? highFit : present);
        if (!highWords.Allocate(highWordsPresent * 2)) return false;
        if (highWordsPresent != 0 &&
            !source_->ReadAt(headerPosition_ + highWordOffset, highWords.Get(), highWordsPresent * 2))
            return false;
    }

    const uint64_t archiveBytes = sourceSize_ - headerPosition_;
    for (size_t i = 0; i < present; ++i) {
        const uint8_t* p = raw.Get() + i * kBlockEntryBytes;
        BlockEntry& b = blockTable_[i];
        b.offset = LoadWord(p);
        b.storedSize = LoadWord(p + 4);
        b.size = LoadWord(p + 8);
        b.flags = LoadWord(p + 12);
        uint64_t fromHeader = b.offset;
        if (i < highWordsPresent) fromHeader |= uint64_t(LoadHalf(highWords.Get() + 2 * i)) << 32;

        const bool inside = fromHeader <= archiveBytes && archiveBytes - fromHeader >= b.storedSize;
        b.position = inside ? headerPosition_ + fromHeader : 0;
        // A zero-length member is read without touching its data, so where
        // its block points does not matter.
        b.usable = (b.flags & kBlockExists) && !(b.flags & kBlockDeleteMarker) && (inside || b.size == 0);
    }
    return true;
}

bool Archive::Find(const char* name, BlockEntry* block) const {
    if (hashTableEntries_ == 0) return false;
    const NameHashes h = HashForLookup(name);
    const uint32_t mask = hashTableEntries_ - 1;
    const size_t present = hashTable_.Count();
    const HashEntry* table = hashTable_.Get();

    const BlockEntry* firstMatch = nullptr;
    uint32_t slot = h.index & mask;
    for (uint64_t steps = 0; steps < hashTableEntries_; ++steps, slot = (slot + 1) & mask) {
        if (slot >= present) break;  // past the end of the source: empty
        const HashEntry& e = table[slot];
        if (e.blockIndex == kHashSlotEmpty) break;
        if (e.blockIndex == kHashSlotDeleted || e.nameA != h.nameA || e.nameB != h.nameB) continue;
        if (e.blockIndex >= blockTable_.Count() || !blockTable_[e.blockIndex].usable) continue;
        const BlockEntry* candidate = &blockTable_[e.blockIndex];
        if (e.locale == 0) {
            *block = *candidate;
            return true;
        }
        if (!firstMatch) firstMatch = candidate;
    }
    if (!firstMatch) return false;
    *block = *firstMatch;
    return true;
}

}  // namespace storm
