#pragma once
// Single-byte code pages of the device library (CP1251) and of the
// programmer's texts (CP866).  Bytes below 0x80 pass unchanged; a character
// without a code, and each byte of invalid UTF-8, becomes '?'.

#include <string>
#include <string_view>

std::string cp1251ToUtf8(std::string_view bytes);
std::string utf8ToCp1251(std::string_view utf8);
std::string cp866ToUtf8(std::string_view bytes);
std::string utf8ToCp866(std::string_view utf8);
