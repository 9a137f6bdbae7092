// Reads a member's bytes: single unit or sector by sector, stored, zlib,
// DCL implode or bzip2, encrypted or not, into the caller's buffer.
#ifndef STORM_MEMBERREADER_H
#define STORM_MEMBERREADER_H

#include "storm/ByteSource.h"
#include "storm/MpqArchive.h"
#include "storm/ReadResult.h"

#include <cstdint>

namespace storm {

// Reads the first `count` bytes of the member (count <= block.size) into
// `out`, writing nothing beyond them. Each piece they reach (a sector, or
// the single unit) is decoded and checked whole, as a read of the whole
// member checks it, before any of its bytes is given, so a damaged piece
// fails the read whatever the count; no piece behind them is decoded.
// `name` is the member's name as looked up; its bare part gives the key of
// an encrypted member. The memory a read takes besides `out` is
// bounded by the sector size and a little over 1 MiB, whatever sizes the
// archive claims, and for a bzip2 stream by libbz2's state besides, which
// its block size sets (3.7 MB at the most). On any result but Ok, the bytes the read wrote are
// cleared and the rest of `out` is left as it was.
ReadResult ReadMember(ByteSource& source, const BlockEntry& block, unsigned sectorShift, const char* name,
                      uint8_t* out, uint32_t count);

}  // namespace storm

#endif
