// Walking a member's name character by character in an ANSI code page. In
// the double-byte code pages (932, 936, 949, 950) a lead byte and the trail
// byte behind it make one character, and a trail byte may be 0x5C, which is
// then no backslash; in single-byte code pages every byte is a character.
#ifndef UI_NAMECHARACTERS_H
#define UI_NAMECHARACTERS_H

#include <windows.h>

// The index of the character behind the one that starts at `at`. A lead
// byte at the end of the text, with no trail byte, counts as a character of
// its own. Lead bytes are never below 0x80, so plain ASCII asks no table.
inline DWORD NextCharacter(const char* text, DWORD at, UINT codePage) {
    const BYTE first = static_cast<BYTE>(text[at]);
    if (first >= 0x80 && text[at + 1] != '\0' && IsDBCSLeadByteEx(codePage, first)) {
        return at + 2;
    }
    return at + 1;
}

#endif
