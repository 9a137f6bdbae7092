// Reads a member's bytes: single unit or sector by sector, stored, zlib or
// DCL implode, encrypted or not, straight into the caller's buffer.
#ifndef STORM_MEMBERREADER_H
#define STORM_MEMBERREADER_H

#include "storm/ByteSource.h"
#include "storm/MpqArchive.h"

#include <cstdint>

namespace storm {

enum class ReadResult {
    Ok,
    Unsupported,  // a patch member, or a compression we lack
    Corrupt,      // bad sector table, bad stream, or a piece of the wrong length
    SourceError,  // the source could not give bytes it should hold
    NoMemory,
};

// Reads the first `count` bytes of the member (count <= block.size) into
// `out`, writing nothing beyond them. `name` is the member's name as looked
// up; its bare part gives the key of an encrypted member. On any result but
// Ok the bytes in `out` are not the member's.
ReadResult ReadMember(ByteSource& source, const BlockEntry& block, unsigned sectorShift, const char* name,
                      uint8_t* out, uint32_t count);

}  // namespace storm

#endif
