/*
 * Holds an editor's state as cells, digits and byte addresses, lays it out in unscrolled pixels
 * and renders lines as runs of text. Changes are collected in m_effects until takeEffects hands
 * them over. attach supplies the exchange, styles and measurer and computes the sizes that hit
 * testing, scrolling and rendering divide by, so it comes before them. Changes of cell width and
 * radix carry the caret over by byte address, because cell and digit numbers change their meaning.
 * moveCaretToAddress then clamps the caret, scrolls to it and records the effects.
 */
#include "editors/hex_core.h"

#include <algorithm>
#include <cmath>

#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/settings_vars.h"
#include "common/styles.h"
#include "editors/hex_format.h"

namespace {
// One flag for all editors, atomic so that threads can read and set it without a lock.
std::atomic<bool> g_frozen{false};

// Rounds down for negative a too: -1 by 8 gives -1, where plain division gives 0. b must be
// positive.
constexpr int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
} // namespace

bool HexEffects::empty() const
{
    return repaintCells.empty() && !repaintAll && !scrolled && !scrollToBottom && !caretMoved &&
           !headerRepaint && !scrollSizes && selfCommands.empty() && sendCommands.empty() && !modified &&
           sums.empty();
}

uint32_t readAt(IDataExch* exch, uint32_t addr) { return exch ? exch->read(addr) : 0; }

const char* getClipboardFileName() { return "tmpClipBoard"; }

bool isClipboardPayload(const std::string& payload)
{
    std::string name = getClipboardFileName();
    // Accepts the name with or without one trailing NUL.
    return payload == name || payload == name + std::string(1, '\0');
}

bool isPersistentBlock() { return optPersistentBlock != 0; }

uint32_t getDisplayMode() { return devCtx().viewMode; }

bool HexEditorCore::frozen() { return g_frozen.load(); }

void HexEditorCore::setFrozenFlag(bool value) { g_frozen.store(value); }

// resetFormats queues a command; clearing the effects afterwards lets a new editor start with none
// pending.
HexEditorCore::HexEditorCore() { resetFormats(); m_effects = {}; }

HexEffects HexEditorCore::takeEffects()
{
    HexEffects out = std::move(m_effects);
    // A moved-from object has no defined content, so it is reset; the same effects are not
    // delivered twice.
    m_effects = {};
    return out;
}

uint32_t HexEditorCore::readAt(int64_t addr) const
{
    return ::readAt(exch, static_cast<uint32_t>(addr));
}

// --- formats ---

void HexEditorCore::applyFormats()
{
    cellFormat = ::cellFormatFor(radix, bytesPerCell);
    digitsPerCell = digitsFor(radix, bytesPerCell);
    // Needs the digit count set on the line above.
    headerFormat = headerFormatFor(radix, digitsPerCell);
}

std::string HexEditorCore::cellFormatFor() const { return ::cellFormatFor(radix, bytesPerCell); }

void HexEditorCore::resetFormats()
{
    headerFormat = "%02X";
    addressFormat = "%06X";
    radix = RADIX_HEX;
    barHeight = 2;
    midGap = 20;
    charGap = 40;
    addressGap = 20;
    mask = 0xFF;
    cellsPerLine = 16;
    bytesPerCell = 1;
    // Replaces the header format set above with the one derived from radix and width.
    applyFormats();
    m_effects.sendCommands.push_back(1085);
}

void HexEditorCore::setCellWidth(int bytes)
{
    // Read first, because caretAddress depends on the width and digit count changed below.
    int64_t a = caretAddress();
    int old = bytesPerCell;
    // Keeps a block end on the same bytes: cell 6 of one byte becomes cell 3 of two. Odd cells
    // round down, and negative ends, meaning no block, stay as they are.
    auto rescale = [&](int64_t& cell) {
        if (cell >= 0)
            cell = cell * old / bytes;
    };
    rescale(blockStart);
    rescale(blockEnd);
    if (bytes != 1)
        digitPos = 0;
    bytesPerCell = bytes;
    mask = bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    // Keeps 16 bytes on a line for widths 1, 2 and 4.
    cellsPerLine = 16 / bytes;
    applyFormats();
    moveCaretToAddress(a);
    refresh(bytes == 1 ? a : -1);
}

void HexEditorCore::setRadix(int value)
{
    // Read before applyFormats changes digitsPerCell, on which the address depends.
    int64_t a = caretAddress();
    radix = value;
    addressFormat = value == RADIX_DEC ? "%06d" : value == RADIX_OCT ? "%07o" : "%05X";
    applyFormats();
    refresh(value == RADIX_HEX ? a : -1);
}

void HexEditorCore::cycleCellWidth() { setCellWidth(bytesPerCell == 1 ? 2 : bytesPerCell == 2 ? 4 : 1); }

void HexEditorCore::cycleRadix() { setRadix(radix == RADIX_DEC ? RADIX_OCT : radix == RADIX_OCT ? RADIX_HEX : RADIX_DEC); }

// --- attaching and layout ---

void HexEditorCore::setDataExch(IDataExch* value)
{
    exch = value;
    if (exch)
        exch->setWnd(this);
}

void HexEditorCore::attach(IDataExch* value, CStyles* styleSet, ITextMeasurer* textMeasurer)
{
    styles = styleSet;
    measurer = textMeasurer;
    setDataExch(value);
    computeLayout();
}

void HexEditorCore::computeLayout()
{
    if (!measurer)
        return;
    const FontSpec* font = styles ? &styles->style(STYLE_DATA).font : nullptr;
    cellSize = measurer->measure(font, formatValue(cellFormat, 0u));
    addressSize = measurer->measure(font, formatValue(addressFormat, 0u));
    charSize = measurer->measure(font, "0");
    // Copies the character height before the bar is added, so that each height below receives
    // barHeight exactly once.
    charColumnSize = {charSize.cx * cellsPerLine * bytesPerCell, charSize.cy};
    cellSize.cy += barHeight;
    addressSize.cy += barHeight;
    charSize.cy += barHeight;
    charColumnSize.cy += barHeight;
    dataOrigin = {addressGap + addressSize.cx, 0};
    // Row calculations divide by this height, so it must not be 0.
    if (cellSize.cy <= 0)
        cellSize.cy = 1;
}

void HexEditorCore::setClientSize(int width, int height)
{
    m_clientWidth = width;
    m_clientHeight = height;
    // The largest scroll position depends on the client size, so a larger window may pull the old
    // one back.
    m_scrollX = clampScrollX(m_scrollX);
    m_scrollY = clampScrollY(m_scrollY);
}

void HexEditorCore::setScrollPos(int64_t x, int64_t y)
{
    m_scrollX = clampScrollX(x);
    m_scrollY = clampScrollY(y);
}

int64_t HexEditorCore::maxScrollY() const { return std::max<int64_t>(0, totalHeight() - m_clientHeight); }

int64_t HexEditorCore::clampScrollY(int64_t y) const { return std::clamp<int64_t>(y, 0, maxScrollY()); }

int64_t HexEditorCore::clampScrollX(int64_t x) const
{
    return std::clamp<int64_t>(x, 0, std::max<int64_t>(0, lineWidth() - m_clientWidth));
}

int64_t HexEditorCore::size() const { return exch ? static_cast<int64_t>(exch->size()) : 0; }

int HexEditorCore::bytesPerLine() const { return cellsPerLine * bytesPerCell; }

int64_t HexEditorCore::totalLines() const
{
    if (!exch)
        return 0;
    int64_t s = size();
    int64_t b = bytesPerLine();
    // A partial last line counts: 33 bytes at 16 a line make 3 lines.
    return s / b + (s % b ? 1 : 0);
}

int64_t HexEditorCore::digitToCell(int64_t digitIndex) const { return digitIndex / digitsPerCell; }

int64_t HexEditorCore::caretDigitPos() const { return caretCell * digitsPerCell + digitPos; }

HexPoint HexEditorCore::cellToPoint(int64_t cell, int digit) const
{
    int64_t k = cell % cellsPerLine;
    int64_t x = dataOrigin.x + cellSize.cx * k + static_cast<int64_t>(digit) * charSize.cx;
    if (k >= cellsPerLine / 2)
        x += midGap;
    return {x, (cell / cellsPerLine) * cellSize.cy};
}

int64_t HexEditorCore::cellsRightEdge() const
{
    return dataOrigin.x + midGap + static_cast<int64_t>(cellSize.cx) * cellsPerLine;
}

int64_t HexEditorCore::lineWidth() const { return cellsRightEdge() + charGap + 30 + charColumnSize.cx; }

int64_t HexEditorCore::charColumnX(int64_t byteInLine) const
{
    return cellsRightEdge() + charGap + byteInLine * charSize.cx;
}

// Returns the cell within its line, not in the buffer; the caller adds the line's first cell.
int64_t HexEditorCore::pointToCell(int64_t x, int& digit) const
{
    if (x < dataOrigin.x)
        x = 0;
    else
        x = std::min<int64_t>(x, cellsRightEdge() - charSize.cx) - dataOrigin.x;
    if (x > static_cast<int64_t>(cellSize.cx) * (cellsPerLine / 2) + midGap)
        x -= midGap;
    int64_t cx = std::max(1, charSize.cx);
    // Takes a cell as its digits plus one blank. With two digits, 8-pixel characters and 24-pixel
    // cells, x = 64 is character 8, and 8 % 3 = 2 is the blank, which counts as digit 1 of cell 2.
    digit = static_cast<int>((x / cx) % (digitsPerCell + 1));
    if (digit == digitsPerCell)
        digit = digitsPerCell - 1;
    return x / std::max(1, cellSize.cx);
}

int64_t HexEditorCore::rowFirstCell(int64_t y, bool roundUp, bool clampToLast) const
{
    int64_t line = y / cellSize.cy;
    if (clampToLast)
        line = std::min(line, totalLines() - 1);
    int64_t cell = line * cellsPerLine;
    if (roundUp && y % cellSize.cy)
        cell += cellsPerLine;
    return cell;
}

// Sets byte, the index within the line, only when it returns true.
bool HexEditorCore::charColumnByte(HexPoint p, int64_t& byte) const
{
    if (devCtx().devClass >= 8)
        return false;
    int64_t x0 = cellsRightEdge() + charGap;
    if (p.x < x0 || p.x >= x0 + static_cast<int64_t>(bytesPerLine()) * charSize.cx)
        return false;
    byte = (p.x - x0) / std::max(1, charSize.cx);
    return true;
}

bool HexEditorCore::isEeprom() const { return exch && exch == getExch(1); }

void HexEditorCore::remapTailAddress(int64_t& addr) const
{
    const DeviceContext& d = devCtx();
    if (d.devClass != 6 || isEeprom())
        return;
    // The tail starts at the size rounded down to 16. For a size of 0x1018 it starts at 0x1010, so
    // address 0x1012 shows as bootAddr + 2.
    int64_t t = d.devSize & ~15u;
    if (addr >= t)
        addr = addr - t + d.bootAddr;
}

uint32_t HexEditorCore::displayAddress(int64_t byteAddr) const
{
    // byteAddr is a copy, so the remapping affects only what is shown. It must precede the display
    // base, as it compares buffer addresses.
    remapTailAddress(byteAddr);
    return static_cast<uint32_t>(byteAddr + (exch ? exch->displayBase() : 0));
}

std::string HexEditorCore::formatAddress(int64_t lineFirstCell)
{
    return formatValue(addressFormat, displayAddress(lineFirstCell * bytesPerCell));
}

void HexEditorCore::blockCells(int64_t& lo, int64_t& hi) const
{
    // The end may lie before the start, so the two are sorted.
    lo = std::min(blockStart, blockEnd);
    hi = std::max(blockStart, blockEnd);
    if (!hasBlock())
        lo = hi = -1;
}

bool HexEditorCore::inBlock(int64_t cell) const
{
    if (blockStart < 0 || blockEnd < 0)
        return false;
    // Both ends belong to the block, so equal ends select one cell.
    return cell >= std::min(blockStart, blockEnd) && cell <= std::max(blockStart, blockEnd);
}

// --- painting ---

int64_t HexEditorCore::drawCells(HexLine& line, int64_t cell, int64_t& x, int64_t y)
{
    (void)y;
    int64_t s = size();
    for (int k = 0; k < cellsPerLine; ++k) {
        if (k != 0 && k % (cellsPerLine / 2) == 0)
            x += midGap;
        int64_t a = cell * bytesPerCell;
        HexRun run;
        run.x = x;
        run.width = cellSize.cx;
        run.style = inBlock(cell) ? STYLE_SELECTION : STYLE_DATA;
        run.bar = run.style == STYLE_SELECTION;
        // Cells past the end of the data keep their run without text, so the line still has its
        // full width.
        if (a < s)
            run.text = formatValue(cellFormat, readAt(a) & mask);
        line.runs.push_back(std::move(run));
        x += cellSize.cx;
        ++cell;
    }
    return cell;
}

int64_t HexEditorCore::drawCharColumn(HexLine& line, int64_t cell, int64_t x, int64_t y, int64_t byteAddr)
{
    (void)y;
    int64_t s = size();
    x += charGap;
    int64_t b = byteAddr;
    for (int i = 0; i < bytesPerLine(); ++i, ++b) {
        HexRun run;
        run.x = x;
        run.width = charSize.cx;
        // Goes by the cell that holds the byte, so selecting a four-byte cell marks four
        // characters.
        run.style = inBlock(b / bytesPerCell) ? STYLE_SELECTION : STYLE_ASCII;
        run.bar = true;
        if (b < s) {
            auto ch = static_cast<uint8_t>(readAt(b) & 0xFF);
            // Control codes and 0xFF show as a dot; other bytes pass through unchanged.
            run.text = std::string(1, ch < 0x20 || ch == 0xFF ? '.' : static_cast<char>(ch));
        }
        line.runs.push_back(std::move(run));
        x += charSize.cx;
    }
    return cell;
}

HexLine HexEditorCore::renderLine(int64_t n)
{
    HexLine line;
    line.y = n * cellSize.cy;
    // Such a line carries only its y, with no address or runs.
    if (frozen() || n < 0 || n >= totalLines())
        return line;
    int64_t cell = n * cellsPerLine;
    line.address = {0, addressSize.cx, formatAddress(cell), STYLE_ADDRESS, true};
    int64_t x = dataOrigin.x;
    // Saved before drawCells moves cell on to the next line; the same call also moves x to the
    // right edge of the cells.
    int64_t b = cell * bytesPerCell;
    cell = drawCells(line, cell, x, line.y);
    drawCharColumn(line, cell, x, line.y, b);
    return line;
}

std::pair<int64_t, int64_t> HexEditorCore::visibleLines(int64_t top, int64_t bottom) const
{
    int64_t first = std::max<int64_t>(0, top / cellSize.cy);
    int64_t last = std::min(totalLines(), bottom / cellSize.cy + (bottom % cellSize.cy ? 1 : 0));
    return {first, std::max(first, last)};
}

void HexEditorCore::invalidateCells(int64_t a, int64_t b)
{
    if (a == -1 || b == -1)
        return;
    m_effects.repaintCells.emplace_back(std::min(a, b), std::max(a, b));
}

// --- caret ---

int64_t HexEditorCore::caretAddress() const
{
    // digitPos counts from the left and k from the right, so the leftmost digit belongs to the
    // highest address. In two-byte hex cells, cell 3 digit 0 has k = 3 and gives 6 + 3 * 2 / 4 =
    // 7.
    int64_t k = digitsPerCell - 1 - digitPos;
    return caretCell * bytesPerCell + (k * bytesPerCell) / digitsPerCell;
}

void HexEditorCore::addressToCaret(int64_t address)
{
    caretCell = address / bytesPerCell;
    int64_t r = address % bytesPerCell;
    // Picks the rightmost digit of the byte: address 7 in two-byte hex cells gives cell 3 and
    // digit 3 - 1 * 4 / 2 = 1. caretAddress turns that back into 7, though a caret on digit 0
    // would come back on 1.
    digitPos = static_cast<int>(std::trunc(digitsPerCell - 1 - static_cast<double>(r) * digitsPerCell / bytesPerCell));
}

void HexEditorCore::moveCaretToAddress(int64_t address)
{
    addressToCaret(address);
    // Addresses past the end go to the last digit of the last cell; an empty buffer puts the caret
    // at cell 0, digit 0.
    int64_t n = cellCount();
    if (n <= 0) {
        caretCell = 0;
        digitPos = 0;
    } else if (caretCell >= n) {
        caretCell = n - 1;
        digitPos = digitsPerCell - 1;
    }
    ensureCaretVisible();
    updateCaretPos();
}

bool HexEditorCore::caretAtEnd() const
{
    if (!inCharColumn)
        return digitPos == digitsPerCell - 1 && caretCell == cellCount() - 1;
    // While selecting, the whole last cell counts as the end: with 16 bytes in two-byte cells that
    // is from address 14 on.
    return caretAddress() >= size() - (selecting ? bytesPerCell : 1);
}

void HexEditorCore::charColumnHomeEnd(int vk)
{
    int64_t a = caretAddress();
    int64_t b = bytesPerLine();
    int64_t o = a % b;
    if (vk == VK_HOME)
        o = 0;
    else if (vk == VK_END)
        o = b - 1;
    else
        o = o == 0 ? b - 1 : 0;
    moveCaretToAddress(a - a % b + o);
}

HexPoint HexEditorCore::caretPoint() const
{
    if (!inCharColumn)
        return cellToPoint(caretCell, digitPos);
    // The character column shows bytes, so the caret's place there follows its address, not its
    // cell and digit.
    int64_t a = caretAddress();
    return {charColumnX(a % bytesPerLine()), (a / bytesPerLine()) * cellSize.cy};
}

void HexEditorCore::updateCaretPos()
{
    m_effects.caretMoved = true;
    m_effects.headerRepaint = true;
}

void HexEditorCore::ensureCaretVisible()
{
    // Without a client size there is nothing to scroll into.
    if (m_clientHeight <= 0 || m_clientWidth <= 0)
        return;
    HexPoint p = caretPoint();
    int64_t kTop = p.y, kBottom = p.y + charSize.cy;
    int64_t kLeft = p.x, kRight = p.x + charSize.cx;
    int64_t y = m_scrollY, x = m_scrollX;
    if (m_scrollY + m_clientHeight < kBottom)
        y = kBottom - m_clientHeight;
    else if (kTop < m_scrollY)
        y = kTop - 2;
    int64_t pitch = std::max(1, cellSize.cx);
    if (m_scrollX + m_clientWidth < kRight)
        x = floorDiv(kLeft, pitch) * pitch + pitch - m_clientWidth;
    else if (kLeft < m_scrollX)
        x = floorDiv(kLeft, pitch) * pitch;
    // Clamped before the comparison, so that a caret already at the limit causes no repaint.
    x = clampScrollX(x);
    y = clampScrollY(y);
    if (x != m_scrollX || y != m_scrollY) {
        m_scrollX = x;
        m_scrollY = y;
        m_effects.scrolled = true;
        m_effects.repaintAll = true;
    }
}

void HexEditorCore::focusFirstCell()
{
    // Sets the caret without clamping or scrolling, unlike moveCaretToAddress.
    caretCell = 0;
    digitPos = digitsPerCell - 1;
    updateCaretPos();
}

void HexEditorCore::placeCaretAtPoint(HexPoint p)
{
    int64_t byte = 0;
    // The character column is tested first, because pointToCell would pull a point there back to
    // the last cell.
    if (charColumnByte(p, byte)) {
        inCharColumn = 1;
        int64_t line = std::max<int64_t>(0, std::min(p.y / cellSize.cy, totalLines() - 1));
        moveCaretToAddress(line * bytesPerLine() + byte);
        return;
    }
    inCharColumn = 0;
    int64_t n = cellCount();
    int64_t first = std::max<int64_t>(0, rowFirstCell(p.y, false, true));
    caretCell = first + pointToCell(p.x, digitPos);
    if (n <= 0) {
        caretCell = 0;
        // Also overrides the digit pointToCell has just set, as an empty buffer has no digits.
        digitPos = 0;
    } else if (caretCell > n - 1) {
        caretCell = n - 1;
        digitPos = digitsPerCell - 1;
    }
    ensureCaretVisible();
    updateCaretPos();
}

void HexEditorCore::refresh(int64_t addr)
{
    if (addr == -1)
        addr = caretAddress();
    // New sizes come first, since the scroll limits and the caret's visibility are worked out from
    // them.
    computeLayout();
    m_scrollY = clampScrollY(m_scrollY);
    m_scrollX = clampScrollX(m_scrollX);
    moveCaretToAddress(addr);
    m_effects.scrollSizes = true;
    m_effects.repaintAll = true;
    m_effects.headerRepaint = true;
    m_effects.caretMoved = true;
}
