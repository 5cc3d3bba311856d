#pragma once
// Case folding of device names and base texts.  They are Windows-1251 bytes:
// ASCII letters fold as usual, Cyrillic 0xC0-0xDF <-> 0xE0-0xFF and
// 0xA8 <-> 0xB8.  Nothing here depends on the C locale.

#include <cstdint>
#include <string>
#include <string_view>

uint8_t upper1251(uint8_t c);
uint8_t lower1251(uint8_t c);
std::string upcase1251(std::string_view text);
std::string downcase1251(std::string_view text);
bool equalsNoCase1251(std::string_view a, std::string_view b);
