// QKeyEvent to the editors' KeyInput.
#include <QKeyEvent>

#include "editors/gui/hex_wnd.h"
#include "editors/key_map.h"
#include "platform/codepage.h"

namespace {
// Takes both the plain and the shifted symbol of a key, since Qt reports the symbol typed: ';' and
// ':' both give VK_OEM_1, and '(' gives '9'. Returns 0 for other keys.
int punctuationVk(int key)
{
    switch (key) {
    case Qt::Key_Semicolon: case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal: case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma: case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus: case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period: case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash: case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash: case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return VK_OEM_7;
    // The shifted digits of a US keyboard.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
    }
}

int namedVk(int key)
{
    switch (key) {
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Backspace: return VK_BACK;
    // Qt reports Shift+Tab as Key_Backtab; the shift itself is taken from the modifiers.
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Menu: return VK_APPS;
    default: return 0;
    }
}

// Returns 0 for keypad keys outside this table, such as Enter or the arrows, so that toKeyInput
// goes on to namedVk for them.
int keypadVk(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + key - Qt::Key_0;
    switch (key) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Period: case Qt::Key_Comma: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;
    }
}

// The VK of the key that types a Cyrillic letter, 0 for none.
int cyrillicVk(int key)
{
    // Qt's key value for a Cyrillic letter is its Unicode code point, so it converts straight to a
    // character.
    std::string byte = utf8ToCp1251(QString(QChar(key)).toStdString());
    // A result of '?' or of more than one byte counts as no mapping.
    if (byte.size() != 1 || byte[0] == '?')
        return 0;
    // Each letter becomes one CP1251 byte, so index 0 is Э, on the apostrophe key, and index 1 is
    // Ё, on the backquote key.
    std::string upper = utf8ToCp1251("ЭЁ");
    std::string lower = utf8ToCp1251("эё");
    if (byte[0] == upper[0] || byte[0] == lower[0])
        return VK_OEM_7;
    if (byte[0] == upper[1] || byte[0] == lower[1])
        return VK_OEM_3;
    char latin = cyrillicToLatin(byte[0]);
    // The VK code of a letter key equals the capital's ASCII code.
    if (latin >= 'A' && latin <= 'Z')
        return latin;
    switch (latin) {
    case '[': return VK_OEM_4;
    case ']': return VK_OEM_6;
    case ';': return VK_OEM_1;
    case ',': return VK_OEM_COMMA;
    case '.': return VK_OEM_PERIOD;
    default: return 0;
    }
}
} // namespace

KeyInput toKeyInput(const QKeyEvent& event)
{
    KeyInput k;
    Qt::KeyboardModifiers mods = event.modifiers();
    k.shift = (mods & Qt::ShiftModifier) != 0;
    k.ctrl = (mods & Qt::ControlModifier) != 0;
    k.alt = (mods & Qt::AltModifier) != 0;
    int key = event.key();
    bool letter = false;
    // Must come before the main-keyboard tests: '*' is VK_MULTIPLY here but would become '8' in
    // punctuationVk, and a keypad 5 would become the plain digit.
    if ((mods & Qt::KeypadModifier) && keypadVk(key)) {
        k.vk = keypadVk(key);
    } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        k.vk = 'A' + key - Qt::Key_A;
        letter = true;
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        k.vk = '0' + key - Qt::Key_0;
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        k.vk = VK_F1 + key - Qt::Key_F1;
    } else if (int vk = namedVk(key)) {
        k.vk = vk;
    } else if (int p = punctuationVk(key)) {
        k.vk = p;
    } else if (key >= 0x400 && key <= 0x4FF) {
        k.vk = cyrillicVk(key);
        // Set only when the letter was mapped, so an unknown Cyrillic key leaves vk 0 and the flag
        // off.
        k.ruLayout = k.vk != 0;
        letter = k.vk >= 'A' && k.vk <= 'Z';
    }
    // Caps Lock cannot be read on every platform: a letter's case tells it.
    QString text = event.text();
    // 'A' without Shift or 'a' with Shift means Caps Lock is on; 'A' with Shift means it is off.
    // With Ctrl the text is a control character, not a letter, so caps keeps its default.
    if (letter && text.size() == 1 && text[0].isLetter())
        k.caps = text[0].isUpper() != k.shift;
    return k;
}
