/*
 * Turns keys, texts, palettes and rectangles into plain results that the caller applies; nothing
 * here touches a widget. The text filters all rest on acceptChar, so typing and pasting follow one
 * rule. comboListKey answers with an index and an action and leaves moving or closing the list to
 * its caller. formatEditValue lets a format reach scanf and printf after integerConversion has
 * approved it. WheelSteps is the one part with state: it carries the unused part of a turn to the
 * next call.
 */
#include "ui/xlist_logic.h"

#include <QPalette>
#include <algorithm>
#include <cstdio>

namespace ui {

bool acceptChar(const QString& allowed, QChar ch)
{
    // The match is case-sensitive: a set of "0123456789ABCDEF" refuses 'a'.
    return allowed.isEmpty() || ch == QChar(8) || allowed.contains(ch);
}

bool acceptKey(const QString& allowed, int key, const QString& text)
{
    // The key is judged before its text because Tab and similar keys may carry control characters
    // that a set such as "0123" would refuse.
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        break;
    }
    for (QChar ch : text)
        if (!acceptChar(allowed, ch))
            return false;
    // A key without text, such as Shift alone, skips the loop and passes.
    return true;
}

QString filterPaste(const QString& allowed, const QString& text)
{
    // Unwanted characters are dropped one by one and the rest is kept: with "0123", "1-2" becomes
    // "12".
    QString out;
    for (QChar ch : text)
        if (acceptChar(allowed, ch))
            out += ch;
    return out;
}

namespace {
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}
} // namespace

ComboKeyResult comboListKey(int key, const QStringList& items, int current, int page)
{
    const int count = static_cast<int>(items.size());
    const int last = count - 1;
    // The inner max keeps the clamp's bounds in order for an empty list, where last is -1; the
    // index is then 0 although no item has it.
    auto move = [&](int to) { return ComboKeyResult{std::clamp(to, 0, std::max(last, 0)), ComboAction::Move}; };
    // A page of 0 or 1 still moves by one item; a page of 8 moves by 7.
    const int pageStep = std::max(page - 1, 1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return {current, ComboAction::Take};
    case Qt::Key_Escape:
        return {current, ComboAction::Cancel};
    case Qt::Key_Up:
        return move(current - 1);
    case Qt::Key_Down:
        return move(current + 1);
    case Qt::Key_PageUp:
        return move(current - pageStep);
    case Qt::Key_PageDown:
        return move(current + pageStep);
    case Qt::Key_Home:
        return move(0);
    case Qt::Key_End:
        return move(last);
    default:
        break;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar letter = QChar('a' + (key - Qt::Key_A));
        // The search starts after the current item and wraps, ending on the current item itself:
        // with 4 items and current 2 it visits 3, 0, 1, 2. Repeating a letter thus cycles through
        // its matches.
        for (int k = 1; k <= count; ++k) {
            const int i = (current + k) % count;
            if (items[i].startsWith(letter, Qt::CaseInsensitive))
                return {i, ComboAction::Move};
        }
        return {current, ComboAction::None};
    }
    // This must come before the final Take, or pressing Shift alone would close the list with a
    // choice.
    if (isModifierKey(key))
        return {current, ComboAction::None};
    return {current, ComboAction::Take};
}

namespace {
// The conversion letter of a format with exactly one integer conversion, else 0.
char integerConversion(const std::string& format)
{
    // The caller passes a single int or unsigned, so any other format would make scanf or printf
    // use a wrong or absent argument. Length modifiers and '*' are not among the skipped
    // characters, so "%ld" and "%*d" give 0.
    char found = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() && std::string("-+ #0123456789.").find(format[j]) != std::string::npos)
            ++j;
        if (j >= format.size() || found)
            return 0;
        const char c = format[j];
        if (std::string("diuxXo").find(c) == std::string::npos)
            return 0;
        found = c;
        i = j;
    }
    return found;
}
} // namespace

QString formatEditValue(const QString& format, const QString& typed, const QString& previous)
{
    const std::string out = format.toStdString();
    const char conversion = integerConversion(out);
    if (!conversion)
        return previous;
    // scanf knows no precision, so "%.3d" is read as "%3d": "12345" gives 123, and "7" is written
    // back as "007". Literal text before the conversion must be typed as well, or the parse fails
    // and previous stays.
    std::string in = out;
    in.erase(std::remove(in.begin(), in.end(), '.'), in.end());
    const std::string text = typed.toStdString();
    char buffer[64];
    if (conversion == 'd' || conversion == 'i') {
        int value = 0;
        if (std::sscanf(text.c_str(), in.c_str(), &value) != 1)
            return previous;
        std::snprintf(buffer, sizeof buffer, out.c_str(), value);
    } else {
        unsigned value = 0;
        if (std::sscanf(text.c_str(), in.c_str(), &value) != 1)
            return previous;
        std::snprintf(buffer, sizeof buffer, out.c_str(), value);
    }
    return QString::fromStdString(buffer);
}

QColor textColourFor(const QString& text)
{
    const QString t = text.toLower();
    if (t == "on" || t == "enabled")
        return QColor(180, 0, 0);
    if (t == "off" || t == "disabled")
        return QColor(0, 180, 0);
    return QColor();
}

SysColours sysColoursFrom(const QPalette& p)
{
    SysColours s;
    s.face = p.color(QPalette::Button);
    s.hilight = p.color(QPalette::Light);
    s.shadow = p.color(QPalette::Dark);
    s.btnFace = p.color(QPalette::Button);
    s.btnShadow = p.color(QPalette::Dark);
    s.btnText = p.color(QPalette::ButtonText);
    // Taken from the disabled group; the other colours come from the palette's current group.
    s.grayText = p.color(QPalette::Disabled, QPalette::Text);
    s.highlight = p.color(QPalette::Highlight);
    s.highlightText = p.color(QPalette::HighlightedText);
    s.window = p.color(QPalette::Base);
    s.windowText = p.color(QPalette::Text);
    return s;
}

CellColours cellColours(const CellState& state, const CellColours& own, const SysColours& sys)
{
    // Without full-row selection the highlight is confined to column 0.
    const bool highlighted = state.rowSelected && (state.fullRowSelect || state.column == 0);
    if (!highlighted)
        return own;
    if (state.gridFocused)
        return {sys.highlightText, sys.highlight};
    if (state.showSelAlways)
        return {sys.windowText, sys.btnFace};
    return own;
}

QRect comboPopupRect(const QRect& cell, int visibleRows)
{
    // The platform's exclusive right and bottom are Qt's right() + 1 and bottom() + 1.
    const int top = cell.bottom();
    // A cell at (10, 20) of 100 x 18 has right() 109 and bottom() 37, so five rows give a popup at
    // (10, 37) of 99 x 80.
    const int right = cell.right();  // exclusive right - 1
    return QRect(cell.left(), top, right - cell.left(), visibleRows * (cell.height() - 2));
}

int wholeItemHeight(int height, int frame, int itemHeight)
{
    if (itemHeight <= 0)
        return height;
    const int client = height - 2 * frame;
    // Height 100, frame 1 and items of 16 leave 98 inside, so six items and a height of 98. At
    // least one item is kept, even if that exceeds the given height.
    return std::max(client / itemHeight, 1) * itemHeight + 2 * frame;
}

std::vector<QLine> checkMarkStrokes(int frameLeft, int cellTop)
{
    std::vector<QLine> lines;
    // The strokes run from the right tip down to the left and up again: with both arguments 0 they
    // start at (9,3), turn at (6,6) and end at (3,3).
    int x = frameLeft + 9, y = cellTop + 3;
    auto stroke = [&] { lines.emplace_back(x, y, x, y + 2); };
    stroke();
    for (int i = 0; i < 3; ++i) {
        --x;
        ++y;
        stroke();
    }
    for (int i = 0; i < 3; ++i) {
        --x;
        --y;
        stroke();
    }
    return lines;
}

int WheelSteps::add(int angleDelta)
{
    m_rest += angleDelta;
    // Division truncates toward zero, so both directions work alike: -100 then -50 gives 0, then
    // -1 with -30 left over.
    const int steps = m_rest / 120;
    m_rest -= steps * 120;
    return steps;
}

} // namespace ui
