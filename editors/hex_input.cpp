// Keys, typing and the mouse of the hex editor.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "buffers/data_exch.h"
#include "common/settings_vars.h"
#include "editors/hex_commands.h"
#include "editors/hex_core.h"
#include "editors/hex_format.h"

namespace {
// The entry with command 0 ends the table. onAltKey has no other stop, so a table returned by an
// override must end the same way.
constexpr AltKeyRow kAltKeys[] = {
    {ID_INVERSE_DATA, VK_F(2)},       {ID_INVERSE_LINE, VK_F(3)},  {ID_INVERSE_ADDRESSES, VK_F(6)},
    {ID_FILL_LINE_TO_END, VK_F(7)},   {ID_FILL_TO_END, VK_F(8)},   {ID_BUFFER_SUM, VK_F(9)},
    {ID_INIT_BUFFERS, VK_F(10)},      {ID_BUFFER_CRC, VK_F(11)},   {ID_GOTO, 'G'},
    {ID_BLOCK_DIALOG, 'B'},           {ID_CYCLE_RADIX, 'M'},       {ID_TOGGLE_VIEW, 'N'},
    {ID_CYCLE_WIDTH, 'W'},            {0, 0},
};
} // namespace

const AltKeyRow* HexEditorCore::getAltKeyTable() const { return kAltKeys; }

// Looks the key up through the virtual getAltKeyTable, so a derived editor can change its
// shortcuts by supplying another table. The command is queued in the effects, not run here; 1
// means the key was taken.
int HexEditorCore::onAltKey(int vk)
{
    for (const AltKeyRow* row = getAltKeyTable(); row->command != 0; ++row) {
        if (static_cast<int>(row->vk) == vk) {
            m_effects.selfCommands.push_back(static_cast<int>(row->command));
            return 1;
        }
    }
    return 0;
}

// Hook for derived editors: a nonzero result makes keyDown return before it touches the caret, the
// block or the data.
int HexEditorCore::preKeyDown(int, bool, bool, bool) { return 0; }

bool HexEditorCore::isNavigationKeyCode(int vk, bool inChars)
{
    switch (vk) {
    case VK_BACK: case VK_RETURN: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        return true;
    // Space steps to the next cell among the digits, but in the character column it is left to be
    // typed as text.
    case VK_SPACE:
        return !inChars;
    default:
        return false;
    }
}

bool HexEditorCore::isValidChar(int key) const
{
    if (inCharColumn)
        return isCharKey(key);
    if (key <= 0 || key >= 128)
        return false;
    const char* set = radix == RADIX_DEC ? "0123456789" : radix == RADIX_OCT ? "01234567" : "aAbBcCdDeEfF0123456789";
    return std::string_view(set).find(static_cast<char>(key)) != std::string_view::npos;
}

// Overwrites the byte or digit under the caret and leaves the caret in place; keyDown advances it
// afterwards.
void HexEditorCore::enterChar(char ch)
{
    if (!exch)
        return;
    if (inCharColumn) {
        int64_t a = caretAddress();
        if (a < 0 || a >= size())
            return;
        exch->write(static_cast<uint32_t>(a), static_cast<uint8_t>(ch), 1);
        int64_t c = a / bytesPerCell;
        invalidateCells(c, c);
        return;
    }
    if (caretCell < 0 || caretCell >= cellCount())
        return;
    int64_t a = caretCell * bytesPerCell;
    // The mask cuts the read down to the cell's own bits, so the formatted text keeps its fixed
    // width and digitPos can index it.
    uint32_t v = readAt(a) & mask;
    std::string t = formatValue(cellFormat, v);
    int old = digitPos < static_cast<int>(t.size()) ? digitValue(t[static_cast<size_t>(digitPos)]) : 0;
    // w is the place value of the digit under the caret. In hex cell 1234 with digitPos 1, w is
    // 16^2 = 256; typing A takes away 200 and adds A00 (hex), giving 1A34. The sum is 64-bit
    // because a ten-digit decimal entry can exceed 32 bits; the write passes on its low 32.
    auto w = static_cast<uint64_t>(std::pow(static_cast<double>(radixBase(radix)), digitsPerCell - digitPos - 1));
    uint64_t value = static_cast<uint64_t>(v) - static_cast<uint64_t>(old) * w +
                     static_cast<uint64_t>(digitValue(ch)) * w;
    exch->write(static_cast<uint32_t>(a), static_cast<uint32_t>(value), bytesPerCell);
    invalidateCells(caretCell, caretCell + 1);
}

// Enter in the cells switches between the two ends of the line: from its first digit to the last,
// from elsewhere back to the first. With 32 digits a line, position 0 gives dx 31 and position 5
// gives dx -5.
void HexEditorCore::onEnterKey(int64_t& dx, int64_t& dy, bool& skipMove, int64_t posInLine, int64_t lineDigits)
{
    if (inCharColumn) {
        charColumnHomeEnd(VK_RETURN);
        skipMove = true;
        return;
    }
    dy = 0;
    int64_t n = cellCount();
    if (posInLine == 0) {
        // The last line may be short, so the caret goes straight to the last existing digit;
        // skipMove tells keyDown that it is already placed.
        if (n > 0 && caretCell / cellsPerLine == (n - 1) / cellsPerLine) {
            caretCell = n - 1;
            digitPos = digitsPerCell - 1;
            skipMove = true;
        } else {
            dx = lineDigits - 1;
        }
    } else {
        dx = -posInLine;
    }
}

void HexEditorCore::onTabKey()
{
    inCharColumn = inCharColumn ? 0 : 1;
    updateCaretPos();
}

// Runs before the caret moves, so the block begins at the cell being left. keyDown passes a copy
// of the selecting state and stores the result back.
void HexEditorCore::shiftSelect(bool shift, int vk, bool& selectingFlag)
{
    if (shift && isNavigationKey(vk) && !selectingFlag) {
        blockStart = blockEnd = caretCell;
        selectingFlag = true;
    }
}

// Moves in the cells, and purely vertical moves in the character column, count digits and lines; a
// horizontal step in the character column goes by byte address. atBottom asks keyDown to scroll to
// the end.
void HexEditorCore::moveCaret(int64_t dx, int64_t dy, bool& atBottom)
{
    int64_t a = caretAddress();
    int64_t s = size();
    int64_t n = cellCount();
    // Refuses a move down that has no cell below it. With 250 bytes at 16 a line, address 234
    // would lead to 250, which does not exist.
    if (dy >= 1 && a >= s - bytesPerLine()) {
        atBottom = true;
        return;
    }
    if (dx >= 1 && a >= s)
        return;
    if (!inCharColumn || dx == 0) {
        // Positions are counted in digits, so a step past a cell's last digit carries into the
        // next cell: with two digits, position 9 plus 1 is 10, which is digit 0. The start of the
        // data is the lower limit.
        int64_t p = std::max<int64_t>(0, caretDigitPos() + dx);
        digitPos = static_cast<int>(p % digitsPerCell);
        caretCell = digitToCell(p);
        int64_t c0 = caretCell;
        int d0 = digitPos;
        caretCell += dy * cellsPerLine;
        // A move above the first line stops in that line and keeps the column: cell 35 moved up 5
        // lines of 16 gives -45, so the caret takes 35 % 16 = 3.
        if (caretCell < 0) {
            caretCell = c0 % cellsPerLine;
            digitPos = d0;
        } else if (dy == 0 && caretCell >= n) {
            caretCell = n - 1;
            digitPos = digitsPerCell - 1;
        } else if (caretCell >= n) {
            // Up by whole lines until the cell exists, in one step.
            int64_t over = (caretCell - n) / cellsPerLine + 1;
            // With 250 cells at 16 a line, cell 200 moved down 5 lines gives 280; over is 30 / 16
            // + 1 = 2, and 280 - 32 = 248 is in the same column.
            caretCell -= over * cellsPerLine;
            atBottom = true;
            if (caretCell < 0)
                caretCell = std::max<int64_t>(0, n - 1);
        }
        return;
    }
    int64_t to = a + dx + dy * bytesPerLine();
    // A target before the first byte leaves the caret where it is.
    if (to >= 0)
        moveCaretToAddress(to);
}

void HexEditorCore::repaintBlockLines(int64_t a, int64_t b)
{
    // An end of -1 means there is no block, so there is nothing to repaint.
    if (a >= 0 && b >= 0)
        invalidateCells(a, b);
}

void HexEditorCore::repaintBlockChange(int64_t oldStart, int64_t oldEnd)
{
    if (oldStart == blockStart && oldEnd == blockEnd)
        return;
    // Both the old and the new extent are repainted, so cells that have just left the block lose
    // their highlight.
    repaintBlockLines(oldStart, oldEnd);
    repaintBlockLines(blockStart, blockEnd);
}

void HexEditorCore::keyUp(int vk)
{
    // Releasing Shift ends the extending but keeps the block.
    if (vk == VK_SHIFT)
        selecting = 0;
}

// Handles a key in stages: the derived editor's hook, clipboard and select-all shortcuts, typing
// or caret movement, then the block. A shortcut marked handled skips the movement stage but still
// reaches the clearing at the end.
void HexEditorCore::keyDown(const KeyInput& key)
{
    if (frozen())
        return;
    int vk = key.vk;
    bool shift = key.shift, ctrl = key.ctrl;
    if (preKeyDown(vk, shift, ctrl, key.caps))
        return;
    // Saved before anything moves: the old ends are needed for repainting, and the old caret
    // becomes the anchor of a new block.
    int64_t oldStart = blockStart, oldEnd = blockEnd, oldCaret = caretCell;
    // Pressing Shift again resumes extending an existing block. Returning here also keeps it from
    // being cleared below.
    if (!isPersistentBlock() && vk == VK_SHIFT && hasBlock()) {
        selecting = 1;
        return;
    }
    bool handled = false;
    bool clearAfter = true;
    // Ctrl arrives as a key of its own before the letter; clearing the block on it would leave
    // nothing for the following C or Insert to copy.
    if (ctrl && (vk == VK_CONTROL || vk == VK_INSERT || vk == 'A' || vk == 'C'))
        clearAfter = false;
    if (!shift && ctrl) {
        if (vk == VK_INSERT || vk == 'C') {
            m_effects.selfCommands.push_back(ID_COPY);
            handled = true;
        } else if (vk == 'A') {
            int64_t n = cellCount();
            if (n > 0) {
                blockStart = 0;
                blockEnd = n - 1;
                m_effects.repaintAll = true;
            }
            // Taken without action here, which also keeps Ctrl+F from being typed as the hex digit
            // F.
            handled = true;
        } else if (vk == 'F' || vk == 'P') {
            handled = true;
        } else if (vk == 'V') {
            m_effects.selfCommands.push_back(ID_PASTE);
            handled = true;
        }
    }
    if (shift) {
        if (vk == VK_SHIFT || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_END || vk == VK_HOME ||
            (vk >= VK_LEFT && vk <= VK_DOWN))
            clearAfter = false;
        if (vk == VK_INSERT) {
            m_effects.selfCommands.push_back(ID_PASTE);
            handled = true;
        }
    }
    if (!handled) {
        // Remembers whether a selection was already under way, since the first key sets both ends
        // of the block and later keys move just blockEnd.
        bool selWas = selecting != 0;
        bool sel = selWas;
        shiftSelect(shift, vk, sel);
        selecting = sel ? 1 : 0;
        bool isChar = false;
        bool atBottom = false;
        bool nav = isNavigationKey(vk);
        char ch = 0;
        if (vk != VK_SHIFT && !nav) {
            int k = keypadToDigit(vk);
            isChar = isValidChar(k);
            // Cells take the digit from the key itself; the character column
            // takes what the key types.
            ch = inCharColumn ? keyToChar(KeyInput{k, key.shift, key.ctrl, key.alt, key.caps, key.ruLayout})
                              : static_cast<char>(k);
        }
        int64_t dx = 0, dy = 0;
        bool skipMove = false;
        int64_t lineDigits = static_cast<int64_t>(cellsPerLine) * digitsPerCell;
        int64_t n = cellCount();
        int64_t line = caretDigitPos() / lineDigits;
        if (isChar) {
            dx = 1;
        } else {
            int64_t pos = caretDigitPos() % lineDigits;
            switch (vk) {
            case VK_BACK:
                dx = -1;
                break;
            case VK_TAB:
                onTabKey();
                break;
            case VK_RETURN:
                onEnterKey(dx, dy, skipMove, pos, lineDigits);
                break;
            case VK_SPACE:
                if (!inCharColumn && caretCell < n - 1) {
                    digitPos = 0;
                    ++caretCell;
                    skipMove = true;
                }
                break;
            case VK_PRIOR:
                // Ctrl goes up by the caret's line number, which is to the first line; otherwise
                // by the whole lines that fit in the view. The division needs a nonzero cell
                // height, so layout must come first.
                dy = ctrl ? -line : -(m_clientHeight / cellSize.cy);
                break;
            case VK_NEXT:
                if (ctrl) {
                    dy = totalLines() - line - 1;
                    // Set in advance so that the view scrolls to the end even if the caret is
                    // already on the last line.
                    atBottom = true;
                } else {
                    dy = m_clientHeight / cellSize.cy;
                }
                break;
            case VK_END:
                if (ctrl) {
                    dy = totalLines() - line;
                } else if (inCharColumn) {
                    charColumnHomeEnd(VK_END);
                    skipMove = true;
                } else if (n > 0 && caretCell / cellsPerLine == (n - 1) / cellsPerLine) {
                    caretCell = n - 1;
                    digitPos = digitsPerCell - 1;
                    skipMove = true;
                } else {
                    dx = lineDigits - pos - 1;
                }
                break;
            case VK_HOME:
                if (ctrl) {
                    dy = -line;
                } else if (inCharColumn) {
                    charColumnHomeEnd(VK_HOME);
                    skipMove = true;
                } else {
                    dx = -pos;
                }
                break;
            case VK_LEFT:
                // While selecting, the caret moves by cells: first to the start of its own cell,
                // then a whole cell at a time. shiftSelect has already run, so this holds for the
                // first Shift+Left too.
                if (!selecting)
                    dx = -1;
                else if (!inCharColumn)
                    dx = digitPos == 0 ? -digitsPerCell : -digitPos;
                else
                    dx = -bytesPerCell;
                break;
            case VK_UP:
                if (!ctrl)
                    dy = -1;
                break;
            case VK_RIGHT:
                if (!selecting) {
                    if (!caretAtEnd())
                        dx = 1;
                } else if (size() > 0 && caretAddress() / bytesPerCell == (size() - 1) / bytesPerCell) {
                    skipMove = true;
                    blockEnd = caretCell;
                    digitPos = digitsPerCell - 1;
                } else {
                    dx = inCharColumn ? bytesPerCell : digitsPerCell - digitPos;
                }
                break;
            case VK_DOWN:
                if (!ctrl)
                    dy = 1;
                break;
            default:
                break;
            }
        }
        if (isChar && n > 0) {
            // The write comes before the move because enterChar works at the caret. Empty data
            // accepts no typing.
            m_effects.modified = true;
            enterChar(ch);
            invalidateCells(caretCell, caretCell + 1);
        }
        if (isChar || nav) {
            if (!skipMove && size() != 0 && (dx != 0 || dy != 0))
                moveCaret(dx, dy, atBottom);
            if (atBottom) {
                int64_t bottom = maxScrollY();
                if (bottom != m_scrollY) {
                    m_scrollY = bottom;
                    m_effects.scrolled = true;
                    m_effects.repaintAll = true;
                }
                m_effects.scrollToBottom = true;
                updateCaretPos();
            } else {
                ensureCaretVisible();
                updateCaretPos();
            }
            bool cleared = false;
            if (shift && selecting) {
                int64_t c = caretCell;
                if (!selWas) {
                    anchorCell = oldCaret;
                    // A first step backward starts the block at the new cell, a step forward at
                    // the old one. Later steps back move just blockEnd, so the ends may be
                    // reversed: two Shift+Left from cell 5 give start 4 and end 3.
                    blockStart = dx < 0 || dy < 0 ? c : oldCaret;
                    blockEnd = c;
                    // A caret on digit 0 has not entered its cell, so the block stops one before
                    // it: Shift+Right from cell 5 puts the caret on cell 6 and selects just 5.
                    if (digitPos == 0 && c > anchorCell)
                        blockEnd = c - 1;
                } else {
                    blockEnd = c;
                    // Coming back to the anchor cell removes the block. selecting is reset only
                    // after the repaint below, which depends on it.
                    if (blockEnd == anchorCell) {
                        blockStart = blockEnd = -1;
                        // At the end of the data the caret cannot step beyond the last cell, so
                        // that cell stays in the block.
                        cleared = true;
                    } else if (digitPos == 0 && !caretAtEnd() && c > anchorCell) {
                        blockEnd = c - 1;
                    }
                }
            }
            if (selecting)
                repaintBlockChange(oldStart, oldEnd);
            if (cleared)
                selecting = 0;
        }
    }
    // Without persistent blocks, a key not exempted above drops the block. This includes typing
    // and plain movement, and uses the ends from before the key.
    if (!isPersistentBlock() && clearAfter) {
        if (oldStart >= 0 && oldEnd >= 0)
            repaintBlockLines(oldStart, oldEnd);
        blockStart = blockEnd = -1;
        selecting = 0;
    }
}

// --- mouse ---

void HexEditorCore::setBlock(bool shift, int64_t oldStart, int64_t oldEnd, int64_t oldCaretCell)
{
    // Shift+click selects from the previous caret cell to the clicked one. The caller has already
    // placed the caret and may have cleared the block, hence the old values as parameters.
    if (!shift)
        return;
    blockStart = oldCaretCell;
    blockEnd = caretCell;
    repaintBlockLines(oldStart, oldEnd);
    repaintBlockLines(blockStart, blockEnd);
    selecting = 1;
}

// Sets just the start, once per drag; mouseMove supplies the end. An override that leaves
// selecting at 0 keeps the drag from making a block.
void HexEditorCore::beginMouseSelect(int64_t cell)
{
    if (DontUseMouseSel == 0 && !selecting) {
        selecting = 1;
        blockStart = cell;
    }
}

void HexEditorCore::mousePress(const MouseInput& m)
{
    if (frozen())
        return;
    mouseDownPoint = {m.x, m.y};
    int64_t oldStart = blockStart, oldEnd = blockEnd;
    // Must be read before placeCaretAtPoint, since a Shift+click starts its block here.
    int64_t oc = caretCell;
    placeCaretAtPoint({m.x + m_scrollX, m.y + m_scrollY});
    updateCaretPos();
    if (!isPersistentBlock() && hasBlock()) {
        repaintBlockLines(blockStart, blockEnd);
        blockStart = blockEnd = -1;
    }
    setBlock(m.shift, oldStart, oldEnd, oc);
}

void HexEditorCore::mouseMove(const MouseInput& m)
{
    if (frozen() || DontUseMouseSel != 0 || !m.left)
        return;
    // A drag begins once the pointer is 6 pixels from the press on either axis, so a slightly
    // shaky click selects nothing. After that the limit no longer applies and the block can shrink
    // back.
    if (!selecting && std::abs(m.x - mouseDownPoint.x) < 6 && std::abs(m.y - mouseDownPoint.y) < 6)
        return;
    int64_t n = cellCount();
    // With no cells, the limit n - 1 used below would be -1, the mark for no block.
    if (n <= 0)
        return;
    HexPoint p{std::max<int64_t>(0, m.x + m_scrollX), std::max<int64_t>(0, m.y + m_scrollY)};
    int64_t oldStart = blockStart, oldEnd = blockEnd;
    int64_t byte = 0;
    int64_t first = std::max<int64_t>(0, rowFirstCell(p.y, false, true));
    int64_t c;
    if (charColumnByte(p, byte)) {
        // Turns a byte of the line into its cell: first cell 32, two-byte cells and byte 5 give
        // (64 + 5) / 2 = 34.
        c = (first * bytesPerCell + byte) / bytesPerCell;
    } else {
        int digit = 0;
        c = first + pointToCell(p.x, digit);
    }
    beginMouseSelect(c);
    // An editor without blocks starts none.
    if (selecting) {
        blockEnd = c;
        // The pointer may be beyond the data in a short last line, so both ends are held to the
        // last cell.
        blockStart = std::min(blockStart, n - 1);
        blockEnd = std::min(blockEnd, n - 1);
    }
    placeCaretAtPoint(p);
    repaintBlockChange(oldStart, oldEnd);
}

void HexEditorCore::mouseRelease() { selecting = 0; }

void HexEditorCore::mouseDoubleClick(const MouseInput& m)
{
    if (frozen())
        return;
    placeCaretAtPoint({m.x + m_scrollX, m.y + m_scrollY});
}

// Scrolls during a selection while the pointer is within one character height of the top or bottom
// edge, or beyond it. With a height of 400 and characters of 16, y above 384 scrolls down and y
// below 16 scrolls up.
void HexEditorCore::timerTick(const MouseInput& last)
{
    if (!selecting || frozen())
        return;
    int64_t y = m_scrollY;
    if (last.y > m_clientHeight - charSize.cy)
        y += charSize.cy;
    else if (last.y < charSize.cy)
        y -= charSize.cy;
    y = clampScrollY(y);
    if (y != m_scrollY) {
        m_scrollY = y;
        m_effects.scrolled = true;
        m_effects.repaintAll = true;
    }
    // Replays the last pointer position so that the block grows over the rows scrolled into view
    // while the mouse is still. The button is forced on because mouseMove ignores events without
    // it.
    MouseInput m = last;
    m.left = true;
    mouseMove(m);
}
