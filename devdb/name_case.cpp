/*
 * Folds Windows-1251 text byte by byte through two single-byte mappings, which the string
 * conversions and the case-blind comparison share.
 */
#include "devdb/name_case.h"

uint8_t upper1251(uint8_t c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 'a' + 'A');
    // The lower-case half lies 0x20 above the upper-case one: 0xEC becomes 0xCC.
    if (c >= 0xE0)
        return static_cast<uint8_t>(c - 0x20);
    if (c == 0xB8)
        return 0xA8;
    return c;
}

uint8_t lower1251(uint8_t c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c - 'A' + 'a');
    if (c >= 0xC0 && c <= 0xDF)
        return static_cast<uint8_t>(c + 0x20);
    if (c == 0xA8)
        return 0xB8;
    return c;
}

std::string upcase1251(std::string_view text)
{
    std::string out(text);
    // The cast to uint8_t matters where char is signed, as a Cyrillic byte would otherwise be
    // negative.
    for (char& ch : out)
        ch = static_cast<char>(upper1251(static_cast<uint8_t>(ch)));
    return out;
}

std::string downcase1251(std::string_view text)
{
    std::string out(text);
    for (char& ch : out)
        ch = static_cast<char>(lower1251(static_cast<uint8_t>(ch)));
    return out;
}

bool equalsNoCase1251(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper1251(static_cast<uint8_t>(a[i])) != upper1251(static_cast<uint8_t>(b[i])))
            return false;
    return true;
}
