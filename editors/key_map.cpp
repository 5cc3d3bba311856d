/*
 * Turns virtual key codes into characters for Latin and Russian layouts, and converts letters
 * between the two by keyboard position. Most conversions go through mapChar, which pairs two
 * strings by index, so paired tables must keep the same order and length. keyToChar ties the
 * pieces together for a key press.
 */
#include "editors/key_map.h"

#include <string>

#include "platform/codepage.h"

namespace {
constexpr std::string_view kLatin = "QWERTYUIOPASDFGHJKLZXCVBNM[];\\,.";
constexpr std::string_view kLatinLetters = "QWERTYUIOPASDFGHJKLZXCVBNM";
constexpr std::string_view kLatinLower = "qwertyuiopasdfghjklzxcvbnm";

const std::string& cyrillicUpper()
{
    // Conversion to the single-byte code page makes one index equal one letter; in UTF-8 each
    // Cyrillic letter takes two bytes and the positions would not match kLatin.
    static const std::string s = utf8ToCp1251("ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬХЪЖ'БЮ");
    return s;
}

const std::string& cyrillicLetters()
{
    static const std::string s = utf8ToCp1251("ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬХЪЖБЮ");
    return s;
}

const std::string& cyrillicLower()
{
    static const std::string s = utf8ToCp1251("йцукенгшщзфывапролдячсмитьхъжбю");
    return s;
}
} // namespace

char mapChar(char c, std::string_view from, std::string_view to)
{
    auto i = from.find(c);
    // A character that is not listed, or has no partner because the target is shorter, comes back
    // unchanged.
    return i == std::string_view::npos || i >= to.size() ? c : to[i];
}

int keypadToDigit(int vk)
{
    return vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9 ? '0' + vk - VK_NUMPAD0 : vk;
}

char latinToCyrillic(char c) { return mapChar(c, kLatin, cyrillicUpper()); }

char cyrillicToLower(char c) { return mapChar(c, cyrillicLetters(), cyrillicLower()); }

char latinToLower(char c) { return mapChar(c, kLatinLetters, kLatinLower); }

char shiftedChar(char c) { return mapChar(c, "9087654321-=\\`[];\",./", "()*&^%$#@!_+|~{}:'<>?"); }

char cyrillicToLatin(char c)
{
    if (c == '\'')
        return 0;  // the apostrophe is no Cyrillic letter
    // Lower case is raised first because cyrillicUpper holds capitals only, so both cases of the
    // letter at index 0 give 'Q'. The result is 0 when there is no match.
    char upper = mapChar(c, cyrillicLower(), cyrillicLetters());
    auto i = cyrillicUpper().find(upper);
    return i == std::string::npos ? 0 : kLatin[i];
}

bool isCharKey(int vk)
{
    if (vk == VK_SPACE || (vk >= VK_OEM_1 && vk <= VK_OEM_3) || (vk >= VK_OEM_4 && vk <= VK_OEM_7))
        return true;
    // The limit of 128 keeps the cast from folding a larger code onto a listed character, as 321
    // would become 'A'.
    return vk > 0 && vk < 128 &&
           std::string_view("QWERTYUIOPASDFGHJKL:ZXCVBNM<>?`1234567890").find(static_cast<char>(vk)) !=
               std::string_view::npos;
}

void getShiftState(const KeyInput& key, bool& shift, bool& ctrl)
{
    // Shift and Caps Lock cancel out: with both on, a letter comes out in lower case.
    shift = key.shift != key.caps;
    ctrl = key.ctrl;
}

char keyToChar(const KeyInput& key)
{
    bool shift = false, ctrl = false;
    getShiftState(key, shift, ctrl);
    int vk = key.vk;
    if (vk == VK_SPACE)
        return ' ';
    struct Punct { int vk; char plain, shifted; };
    static constexpr Punct kPunct[] = {
        {186, ';', ':'}, {187, '=', '+'}, {188, ',', '<'}, {189, '-', '_'}, {190, '.', '>'},
        {191, '/', '?'}, {192, '`', '~'}, {219, '[', '{'}, {220, '\\', '|'}, {221, ']', '}'},
        {222, '\'', '"'},
    };
    // Punctuation and digits are settled before the layout is checked, so they come out the same
    // in both layouts.
    for (const Punct& p : kPunct)
        if (p.vk == vk)
            return shift ? p.shifted : p.plain;
    if (vk >= '0' && vk <= '9')
        return shift ? mapChar(static_cast<char>(vk), "1234567890", "!@#$%^&*()") : static_cast<char>(vk);
    char c = static_cast<char>(vk);
    if (key.ruLayout) {
        c = latinToCyrillic(c);
        return shift ? c : cyrillicToLower(c);
    }
    return shift ? c : latinToLower(c);
}

// The low 16 bits of a Windows layout id hold the language, so 0x04190419 matches whatever its
// upper half is.
bool isRussianLayout(unsigned layoutId) { return (layoutId & 0xFFFF) == 0x419; }
