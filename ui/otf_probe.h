#pragma once
// Whether a font file is a TrueType 1.0 font with a digital-signature table
// (what the font chooser marks as OpenType).  Standard C++ only, so the fuzz
// build can compile it without Qt.

#include <cstddef>
#include <cstdint>
#include <string>

// The table directory is read only as far as the bytes reach.
bool isOpenTypeFontData(const uint8_t* bytes, std::size_t size);
// False when the path is not a readable regular file.
bool isOpenTypeFont(const std::string& path);
