#pragma once
// The property grid's rules that need no painting: the edit-cell character
// filter, the drop-down keys, formatted edit values, cell colours, the
// drop-down geometry, the check mark and the wheel.

#include <QColor>
#include <QLine>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

namespace ui {

// A typed character passes when no set is given, when it is in the set, or
// when it is Backspace (8).  '%' and '\'' are not let through: the codes 37
// and 39 stand for the arrow keys, which are keys here, not characters.
bool acceptChar(const QString& allowed, QChar ch);
// A key press: navigation and editing keys always pass; a text passes when
// every character does.
bool acceptKey(const QString& allowed, int key, const QString& text);
// The characters of a pasted text that acceptChar lets through.
QString filterPaste(const QString& allowed, const QString& text);

enum class ComboAction { None, Move, Take, Cancel };
struct ComboKeyResult {
    int index;
    ComboAction action;
};
// One key press in the open drop-down with the given items, current item and
// page (visible items): arrows, PgUp/PgDn by page - 1, Home, End and letters
// move; Return and Space take; Escape cancels; modifier keys do nothing; any
// other key takes.
ComboKeyResult comboListKey(int key, const QStringList& items, int current, int page);

// The typed text of a formatted edit cell, read with the format less its
// "." and written back with the format ("%.02X": "a" -> "0A", "1234" -> "12");
// previous when the text does not parse or the format has not exactly one
// integer conversion.
QString formatEditValue(const QString& format, const QString& typed, const QString& previous);

// Red 180 for "on" and "enabled", green 180 for "off" and "disabled", in any
// case; invalid for any other text.
QColor textColourFor(const QString& text);

// The system colours the grid draws with, from a palette.
struct SysColours {
    QColor face, hilight, shadow, btnFace, btnShadow, btnText, grayText, highlight, highlightText, window,
        windowText;
};
SysColours sysColoursFrom(const QPalette& palette);

struct CellState {
    bool rowSelected = false;
    bool fullRowSelect = false;
    int column = 0;
    bool gridFocused = false;
    bool showSelAlways = false;
};
struct CellColours {
    QColor text, back;
};
// The selection rules of plain and check cells.
CellColours cellColours(const CellState& state, const CellColours& own, const SysColours& sys);

// The drop-down under a cell: left at the cell's left, top at its bottom - 1,
// right at its right - 1, visibleRows x (cell height - 2) high.
QRect comboPopupRect(const QRect& cell, int visibleRows);
// A height cut to whole items of the client area (frame on both sides).
int wholeItemHeight(int height, int frame, int itemHeight);

// The seven 3-pixel strokes of the check mark for the frame's left side and
// the cell's top.
std::vector<QLine> checkMarkStrokes(int frameLeft, int cellTop);

// One step per 120 units of angle delta, accumulated across events.
class WheelSteps {
public:
    // Positive: up (away from the user).
    int add(int angleDelta);

private:
    int m_rest = 0;
};

} // namespace ui
