#pragma once
// Virtual-key codes to characters for the editors.  Cyrillic letters are
// CP1251 bytes; every function is pure.

#include <string_view>

enum : int {
    VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
    VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37,
    VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46, VK_APPS = 93,
    VK_NUMPAD0 = 0x60, VK_NUMPAD9 = 0x69, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109,
    VK_DECIMAL = 110, VK_DIVIDE = 111, VK_F1 = 112, VK_F24 = 135,
    VK_OEM_1 = 186, VK_OEM_PLUS = 187, VK_OEM_COMMA = 188, VK_OEM_MINUS = 189,
    VK_OEM_PERIOD = 190, VK_OEM_2 = 191, VK_OEM_3 = 192, VK_OEM_4 = 219, VK_OEM_5 = 220,
    VK_OEM_6 = 221, VK_OEM_7 = 222,
};

constexpr int VK_F(int n) { return VK_F1 + n - 1; }

// The key as the editor sees it: a virtual-key code and the modifier state.
struct KeyInput {
    int vk = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool caps = false;      // Caps Lock toggled on
    bool ruLayout = false;  // the Russian keyboard layout is active
};

// The character at position i of from becomes position i of to; any other
// character is returned as it is.
char mapChar(char c, std::string_view from, std::string_view to);
// The numeric keypad keys 0x60-0x69 become '0'-'9'.
int keypadToDigit(int vk);
char latinToCyrillic(char c);
char cyrillicToLower(char c);
char latinToLower(char c);
char shiftedChar(char c);
// The inverse of latinToCyrillic for a CP1251 byte; 0 when it has none.
char cyrillicToLatin(char c);
bool isCharKey(int vk);
// Shift inverted by Caps Lock, and Ctrl.
void getShiftState(const KeyInput& key, bool& shift, bool& ctrl);
// The character the key types (CP1251), with getShiftState's shift.
char keyToChar(const KeyInput& key);
bool isRussianLayout(unsigned layoutId);
