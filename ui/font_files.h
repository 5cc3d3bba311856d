#pragma once
// Font files for the font chooser: the system's font list as name/file
// values, the first file of a font, and the Windows version the original
// lookup depended on (always unknown here).

#include <string>

#include "ui/otf_probe.h"

namespace ui {

struct WinVersion {
    const char* name;
    int code;
};
// The version table: platform 1 (9x), 2 (NT), 3 (CE); only the low 16 bits
// of the build count.
WinVersion winVersionOf(unsigned platform, unsigned major, unsigned minor, unsigned build);

}  // namespace ui

// FALSE here: the name "unknown Windows version" (at most size - 1 bytes) and code 0.
int getWinVer(char* name, int size, int* code);

// One value of the font list per call: a non-null subkey takes a new snapshot
// and starts at its first value; a null subkey takes the next value; all
// arguments null ends the enumeration.  0 when a value was copied, 259 at the
// end (or when no enumeration is open).
int enumFontValue(const char* subkey, std::string* name, std::string* data);

// The first value whose name begins with the font name (case-insensitive):
// its name and file, each cut to size - 1 bytes.  FALSE for an empty name,
// null outputs or no match.
int getFontFile(const char* font, char* display, int displaySize, char* file, int fileSize);
