// A member's name comes from an archive or a list file and goes to
// CreateFileA as a path; only a plain file name in the current directory may
// get through.
#include "commands/SafeFileName.h"

#include "ui/NameCharacters.h"

namespace {

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool IsRefusedCharacter(char c) {
    if (static_cast<unsigned char>(c) < 32) {
        return true;
    }
    switch (c) {
    case ':':
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        return false;
    }
}

// The first `length` characters of `text` equal `word` (upper case ASCII),
// ignoring case.
bool EqualsWord(const char* text, int length, const char* word) {
    int i = 0;
    for (; i < length && word[i] != '\0'; ++i) {
        if (AsciiUpper(text[i]) != word[i]) {
            return false;
        }
    }
    return i == length && word[i] == '\0';
}

// Port numbers the system reserves behind COM and LPT: 0 to 9 and the
// superscript digits one to three of the ANSI code page.
bool IsPortDigit(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
}

// Windows opens a device for such a name whatever follows its first dot,
// and it drops blanks in front of that dot ("nul .txt" is NUL too).
bool IsDeviceName(const char* name) {
    int stem = 0;
    while (name[stem] != '\0' && name[stem] != '.') {
        ++stem;
    }
    while (stem > 0 && name[stem - 1] == ' ') {
        --stem;
    }

    // CLOCK$ is a device on Windows 95, 98 and Me.
    static const char* const DEVICE_NAMES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : DEVICE_NAMES) {
        if (EqualsWord(name, stem, device)) {
            return true;
        }
    }
    return stem == 4 && (EqualsWord(name, 3, "COM") || EqualsWord(name, 3, "LPT")) && IsPortDigit(name[3]);
}

// The name's last character, as `codePage` reads it, is a lead byte with no
// trail byte behind it.
bool EndsInLoneLeadByte(const char* name, UINT codePage) {
    DWORD last = 0;
    DWORD at = 0;
    for (; name[at] != '\0'; at = NextCharacter(name, at, codePage)) {
        last = at;
    }
    const BYTE byte = static_cast<BYTE>(name[last]);
    return at == last + 1 && byte >= 0x80 && IsDBCSLeadByteEx(codePage, byte);
}

}  // namespace

const char* BareName(const char* fullName, UINT codePage) {
    const char* bare = fullName;
    for (DWORD at = 0; fullName[at] != '\0'; at = NextCharacter(fullName, at, codePage)) {
        if (fullName[at] == '\\' || fullName[at] == '/') {
            bare = fullName + at + 1;
        }
    }
    return bare;
}

bool IsSafeBareName(const char* bareName, UINT codePage) {
    // Windows drops trailing dots and blanks, so "..." or ". " name the
    // folder itself and "nul." the device.
    bool onlyDotsAndBlanks = true;
    for (const char* p = bareName; *p != '\0'; ++p) {
        if (IsRefusedCharacter(*p)) {
            return false;
        }
        if (*p != '.' && *p != ' ') {
            onlyDotsAndBlanks = false;
        }
    }
    return !onlyDotsAndBlanks && !IsDeviceName(bareName) && !EndsInLoneLeadByte(bareName, codePage);
}
