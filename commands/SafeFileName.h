// The file name under which an extracted member is written: the bare name
// behind the member's last separator, and whether that name is safe to hand
// to the file system as a new file in the current directory.
#ifndef COMMANDS_SAFEFILENAME_H
#define COMMANDS_SAFEFILENAME_H

#include <windows.h>

// The part of a member's full name behind its last '\' or '/' (Windows takes
// both as separators); the whole name when it has neither. The name is read
// in `codePage`, so the trail byte of a double-byte character separates
// nothing.
const char* BareName(const char* fullName, UINT codePage = CP_ACP);

// True when `bareName` names an ordinary file in the current directory: not
// empty, not a name of dots and blanks only ("." and ".." among them), no
// ':' (drive or stream), no character below 32 or one of <>"|?*, no device
// (CON, NUL, COM1, LPT1, CLOCK$, ... with any extension, in any case), and,
// read in `codePage`, no lead byte at its end without a trail byte: the file
// system drops such a byte, so the name would not be the member's, and
// "NUL" with one behind it would open the device.
bool IsSafeBareName(const char* bareName, UINT codePage = CP_ACP);

#endif
