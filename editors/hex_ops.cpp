// The hex editor's commands over the exchanger: fill, invert, sums, find,
// go to, block ranges, the clipboard's transfer file and printing.
#include <algorithm>
#include <cstdio>

#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/settings_vars.h"
#include "editors/hex_commands.h"
#include "editors/hex_core.h"
#include "editors/hex_format.h"

// Decides from the id alone, without looking at editor state. The ranges include both ends and
// leave gaps: 32789 and 32791 are accepted, 32790 is not.
bool isEditorRoutedId(int id)
{
    switch (id) {
    case 1085: case 32841: case 32842: case 32844: case 32867: case 32868: case 32875: case 32876:
    case 32905: case 32907: case 32908: case 32914: case 32915: case 57609:
        return true;
    default:
        return (id >= 32787 && id <= 32789) || (id >= 32791 && id <= 32793) || (id >= 32846 && id <= 32849) ||
               (id >= 32851 && id <= 32856) || (id >= 32890 && id <= 32897);
    }
}

// The result says whether the id was recognised, not whether anything changed: a block command
// with no block marked still returns true. False leaves the id for the caller to handle.
bool HexEditorCore::coreCommand(int id)
{
    switch (id) {
    case ID_BYTE: setCellWidth(1); return true;
    case ID_SHORT: setCellWidth(2); return true;
    case ID_LONG: setCellWidth(4); return true;
    case ID_OCTAL: setRadix(RADIX_OCT); return true;
    case ID_DEC: setRadix(RADIX_DEC); return true;
    case ID_HEX: setRadix(RADIX_HEX); return true;
    case ID_CYCLE_WIDTH: cycleCellWidth(); return true;
    case ID_CYCLE_RADIX: cycleRadix(); return true;
    case ID_INVERSE_ADDRESSES: case ID_DOC_INVERSE_ADDRESSES: inverseAddresses(); return true;
    case ID_INVERSE_DATA: case ID_DOC_INVERSE_DATA: inverseData(); return true;
    case ID_INVERSE_LINE: case ID_DOC_INVERSE_LINE: inverseLine(); return true;
    case ID_INVERT_BLOCK: invertBlock(); return true;
    case ID_INIT_BUFFER: initBuffer(); return true;
    case ID_PERSISTENT_BLOCK: optPersistentBlock = optPersistentBlock ? 0 : 1; return true;
    case ID_NO_MOUSE_SEL: DontUseMouseSel = DontUseMouseSel ? 0 : 1; return true;
    case ID_BUFFER_SUM: case ID_DOC_BUFFER_SUM:
        // The sum is not computed here but queued in m_effects as a request. Its range runs from
        // the first byte to one past the last, so 0 and size() cover the whole buffer.
        m_effects.sums.push_back({false, translate("Check summ :"), 0, static_cast<uint32_t>(size())});
        return true;
    case ID_BUFFER_CRC:
        m_effects.sums.push_back({true, translate("CRC32 :"), 0, static_cast<uint32_t>(size())});
        return true;
    case ID_BLOCK_SUM:
    case ID_BLOCK_CRC: {
        auto r = blockBytes();
        // blockBytes gives an inclusive last byte while a sum request takes an exclusive end,
        // hence the + 1.
        if (r)
            m_effects.sums.push_back({id == ID_BLOCK_CRC, translate(id == ID_BLOCK_CRC ? "CRC32 :" : "Check summ :"),
                                      static_cast<uint32_t>(r->first), static_cast<uint32_t>(r->last + 1)});
        return true;
    }
    case ID_FIND_NEXT: findNext(); return true;
    default:
        return false;
    }
}

// --- block ranges ---

std::optional<ByteRange> HexEditorCore::blockBytes() const
{
    if (blockStart < 0 || blockEnd < 0)
        return std::nullopt;
    // The block's ends are stored in the order they were set, so the start may lie after the end.
    // Cells 5 and 3 at two bytes per cell give bytes 6 to 11, the last cell counted whole.
    int64_t lo = std::min(blockStart, blockEnd), hi = std::max(blockStart, blockEnd);
    return ByteRange{lo * bytesPerCell, hi * bytesPerCell + bytesPerCell - 1};
}

std::optional<ByteRange> HexEditorCore::blockBufferRange() const
{
    auto r = blockBytes();
    // Without an exchanger there is no base to add, and the range stays relative to the view.
    if (r && exch) {
        r->first += exch->baseOffset();
        r->last += exch->baseOffset();
    }
    return r;
}

std::optional<ByteRange> HexEditorCore::blockDisplayRange() const
{
    auto r = blockBytes();
    if (r && exch) {
        r->first += exch->displayBase();
        r->last += exch->displayBase();
    }
    return r;
}

std::optional<FileRange> HexEditorCore::blockFileRange(const FileRange& base) const
{
    auto r = blockDisplayRange();
    if (!r)
        return std::nullopt;
    // Fields not set below keep the caller's values. Both from and to are display addresses, and
    // to is inclusive.
    FileRange out = base;
    out.from = static_cast<uint32_t>(r->first);
    out.to = static_cast<uint32_t>(r->last);
    out.offset = 0;
    out.init = out.isEeprom = out.isConfig = 1;
    out.memType = isEeprom() ? FILE_MEM_SECOND : FILE_MEM_MAIN_CFG;
    return out;
}

// --- fill and invert ---

void HexEditorCore::fillRange(int64_t address, int64_t count, uint32_t value)
{
    if (!exch)
        return;
    int64_t s = size();
    // In the character column a fill writes single bytes, otherwise whole cells. Four bytes at a
    // width of 2 take two writes in the data column and four in the character column.
    int step = inCharColumn ? 1 : bytesPerCell;
    for (int64_t done = 0; done < count && address < s; done += step, address += step)
        exch->write(static_cast<uint32_t>(address), value, step);
}

void HexEditorCore::fillToEnd(uint32_t value)
{
    if (cellCount() <= 0)
        return;
    int64_t start = caretCell * bytesPerCell;
    fillRange(start, size() - start, value);
    m_effects.modified = true;
    refresh(-1);
}

void HexEditorCore::fillLineToEnd(uint32_t value)
{
    if (cellCount() <= 0)
        return;
    int64_t start = caretCell * bytesPerCell;
    // Counts the bytes left on the caret's line. With 16 bytes per line and the caret on cell 5 of
    // width 2, start is 10 and 6 bytes are filled.
    fillRange(start, bytesPerLine() - start % bytesPerLine(), value);
    m_effects.modified = true;
    refresh(-1);
}

void HexEditorCore::fillBlock(uint32_t value)
{
    auto r = blockBytes();
    if (!r)
        return;
    fillRange(r->first, r->last - r->first + 1, value);
    m_effects.modified = true;
    refresh(-1);
}

void HexEditorCore::invertRange(int64_t first, int64_t last)
{
    if (!exch)
        return;
    int64_t s = size();
    // Both ends are clamped to the buffer, so callers may pass a range that overruns it, as
    // inverseLine does on a short last line. Each byte is flipped by itself, 0x0F becoming 0xF0,
    // so the cell width has no effect.
    for (int64_t a = std::max<int64_t>(0, first); a <= last && a < s; ++a)
        exch->write(static_cast<uint32_t>(a), ~readAt(a) & 0xFF, 1);
    m_effects.modified = true;
    refresh(-1);
}

void HexEditorCore::inverseData() { invertRange(0, size() - 1); }

void HexEditorCore::inverseLine()
{
    int64_t b = bytesPerLine();
    // The integer division rounds down to the start of the line: byte 37 with 16 bytes per line
    // gives 32, and bytes 32 to 47 are inverted.
    int64_t l = (caretCell * bytesPerCell / b) * b;
    invertRange(l, l + b - 1);
}

void HexEditorCore::invertBlock()
{
    auto r = blockBytes();
    if (r)
        invertRange(r->first, r->last);
}

void HexEditorCore::inverseAddresses()
{
    if (!exch)
        return;
    exch->mirror();
    m_effects.modified = true;
    refresh(-1);
}

void HexEditorCore::initBuffer()
{
    if (!exch)
        return;
    exch->clear();
    refresh(-1);
}

// --- find, go to, select ---

bool HexEditorCore::findPattern(int64_t start, const std::vector<uint8_t>& pattern)
{
    // Stored before searching, so findNext can repeat a pattern that was not found this time. When
    // findNext calls, pattern is lastPattern itself, and vector self-assignment leaves it intact.
    lastPattern = pattern;
    auto n = static_cast<int64_t>(pattern.size());
    int64_t s = size();
    if (n > 0) {
        // The last start tried is s - n, where the pattern just fits. A pattern longer than the
        // buffer makes that negative and the loop never runs; it then ends in the error beep, as
        // an empty pattern does.
        for (int64_t a = std::max<int64_t>(0, start); a <= s - n; ++a) {
            int64_t i = 0;
            while (i < n && static_cast<uint8_t>(readAt(a + i)) == pattern[static_cast<size_t>(i)])
                ++i;
            if (i == n) {
                moveCaretToAddress(a);
                m_effects.repaintAll = true;
                OkBeep();
                return true;
            }
        }
    }
    ErrorBeep();
    return false;
}

bool HexEditorCore::findNext()
{
    // Starts one cell past the caret, because a hit leaves the caret on the match and searching
    // from there would find it again.
    return findPattern(caretCell * bytesPerCell + bytesPerCell, lastPattern);
}

void HexEditorCore::gotoAddress(int64_t entered)
{
    if (entered < 0 || !exch)
        return;
    // The user enters a display address, while the caret works from the start of the view.
    // Addresses below the display base are ignored.
    int64_t a = entered - exch->displayBase();
    if (a < 0)
        return;
    moveCaretToAddress(a);
    m_effects.repaintAll = true;
}

void HexEditorCore::selectRange(int64_t startAddress, int64_t endAddress, bool afterLoad)
{
    int64_t base = exch ? exch->displayBase() : 0;
    int64_t n = cellCount();
    // Unusable input leaves the present block alone, except that a direct call on an empty buffer
    // clears it.
    if (startAddress < 0 || endAddress < 0 || n <= 0 || startAddress < base || endAddress < base) {
        if (!afterLoad && n <= 0) {
            blockStart = blockEnd = -1;
            m_effects.repaintAll = true;
        }
        return;
    }
    int64_t cs = (startAddress - base) / bytesPerCell;
    int64_t ce = (endAddress - base) / bytesPerCell;
    int64_t last = n - 1;
    // After a load, an existing block is moved only to a partial range. A range covering the whole
    // buffer changes nothing, and no block is created where there was none.
    if (afterLoad && ((cs == 0 && ce == last) || !hasBlock()))
        return;
    // An end past the buffer is cut to the last cell, but a start past it clears the block. With
    // 20 cells, 5 to 30 becomes 5 to 19, while 25 to 30 gives no block.
    blockEnd = std::min(ce, last);
    blockStart = cs;
    if (cs > last)
        blockStart = blockEnd = -1;
    m_effects.repaintAll = true;
}

// --- clipboard ---

std::string HexEditorCore::clipboardText(int64_t first, int64_t last)
{
    int64_t b = bytesPerLine();
    // The output covers whole lines. With 16 bytes per line, first 18 and last 33 give ls 16 and
    // le 48, so two lines are written and cells outside 18 to 33 are blank.
    int64_t ls = first - first % b;
    int64_t le = last - last % b + b;
    int64_t s = size();
    std::string blank(static_cast<size_t>(digitsPerCell + (devCtx().devClass < 8 ? 1 : 0)), ' ');
    std::string out;
    int64_t k = 0;
    for (int64_t a = ls; a < le; a += bytesPerCell, ++k) {
        int64_t col = k % cellsPerLine;
        if (col == cellsPerLine / 2)
            out += ' ';
        if (first <= a && a <= last && a < s)
            out += formatValue(cellFormat, readAt(a) & mask);
        else
            out += blank;
        if (col == cellsPerLine - 1)
            out += "\r\n";
    }
    return out;
}

int HexEditorCore::saveRange(const std::string& fileName, int64_t first, int64_t last)
{
    FILE* f = std::fopen(fileName.c_str(), "wb");
    if (!f) {
        hooks().showBox("Clipboard Error", 0);
        return -1;
    }
    // The range is cut to the buffer. If nothing remains, the loop is skipped and an empty file is
    // left.
    last = std::min(last, size() - 1);
    for (int64_t a = first; a <= last; a += 4) {
        uint32_t v = readAt(a);
        // The final chunk may be short: bytes 0 to 5 are written as 4 and then 2.
        auto n = static_cast<size_t>(std::min<int64_t>(4, last - a + 1));
        // Splitting by shifts puts the low byte first whatever the host's byte order; loadFile
        // joins the bytes in the same order.
        unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        if (std::fwrite(bytes, 1, n, f) < n) {
            std::fclose(f);
            hooks().showBox("Clipboard Error", 0);
            return -1;
        }
    }
    // Buffered data may not reach the disk until the close, so a full disk can show up only here.
    if (std::fclose(f) != 0) {
        hooks().showBox("Clipboard Error", 0);
        return -1;
    }
    return 0;
}

int HexEditorCore::loadFile(const std::string& fileName, int64_t addr)
{
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) {
        hooks().showBox("Clipboard Error", 0);
        return -1;
    }
    int64_t s = size();
    int64_t length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        length = std::ftell(f);
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        hooks().showBox("Clipboard Error", 0);
        return -1;
    }
    for (int64_t off = 0; off < length; off += 4) {
        auto n = static_cast<size_t>(std::min<int64_t>(4, length - off));
        unsigned char bytes[4] = {0, 0, 0, 0};
        // Chunks written before a failed read stay in the buffer; nothing is rolled back.
        if (std::fread(bytes, 1, n, f) < n) {
            std::fclose(f);
            hooks().showBox("Clipboard Error", 0);
            return -1;
        }
        uint32_t v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        // Bytes past the view are dropped here, not handed to the exchanger.
        int64_t room = s - addr;
        // With size 10 and addr 8, a four-byte chunk has room for 2 bytes and only those are
        // written. The next pass finds no room and stops, and the result is still 0.
        if (room <= 0)
            break;
        if (exch)
            exch->write(static_cast<uint32_t>(addr), v, static_cast<int>(std::min<int64_t>(room, static_cast<int64_t>(n))));
        addr += static_cast<int64_t>(n);
    }
    std::fclose(f);
    return 0;
}

int HexEditorCore::copyToTransferFile(const std::string& fileName)
{
    auto r = blockBytes();
    if (!r)
        return -1;
    return saveRange(fileName, r->first, r->last);
}

int HexEditorCore::pasteFromPayload(const std::string& payload)
{
    if (!isClipboardPayload(payload) || cellCount() <= 0)
        return -1;
    // loadFile is virtual, so a derived editor can take its data from elsewhere. The buffer is
    // marked modified whatever the result, because a failed load may have written part of it.
    int rc = loadFile(getClipboardFileName(), caretCell * bytesPerCell);
    m_effects.modified = true;
    refresh(-1);
    return rc;
}

// --- printing ---

PrintPlan HexEditorCore::planPrint(bool selection, int64_t pageHeight, int64_t lineHeight)
{
    PrintPlan plan;
    auto r = blockBytes();
    if (selection && r) {
        plan.printFrom = r->first;
        plan.printTo = std::min(r->last + 1, size());
    } else {
        plan.printFrom = 0;
        plan.printTo = size();
    }
    int64_t b = bytesPerLine();
    plan.printLines = plan.printTo > plan.printFrom ? (plan.printTo - 1) / b - plan.printFrom / b + 1 : 0;
    lineHeight = std::max<int64_t>(1, lineHeight);
    // Seven line heights are kept free of data lines: height 1000 with lines of 10 leaves 93. At
    // least one line per page is assumed, which also keeps the division below from being by zero.
    plan.linesPerPage = std::max<int64_t>(1, (pageHeight - 7 * lineHeight) / lineHeight);
    plan.pages = std::max<int64_t>(1, (plan.printLines + plan.linesPerPage - 1) / plan.linesPerPage);
    // formatPrintLine reads these members, so planPrint has to run before any line is formatted.
    printFrom = plan.printFrom;
    printTo = plan.printTo;
    return plan;
}

std::string HexEditorCore::printHeader(const std::string& path, const std::string& title, int page)
{
    std::string h = path.size() > 68 ? title : path;
    char q[128];
    std::snprintf(q, sizeof q, "%s %d", translate("Page"), page);
    // The header is padded to put the page text at its right end, 75 characters in all: "Page 3"
    // takes 6 and leaves 69 for the name. A longer name is not cut.
    size_t width = std::max<int64_t>(0, 75 - static_cast<int64_t>(std::string(q).size()));
    if (h.size() < width)
        h.append(width - h.size(), ' ');
    return h + q;
}

std::string HexEditorCore::formatPrintLine(int64_t lineIndex)
{
    int64_t b = bytesPerLine();
    // lineIndex counts from the line holding printFrom, not from the start of the buffer: with
    // printFrom 20 and 16 bytes per line, index 1 starts at address 32.
    int64_t a = printFrom - printFrom % b + lineIndex * b;
    int64_t s = size();
    std::string text = formatValue(addressFormat, displayAddress(a)) + "  ";
    int64_t lineStart = a;
    for (int k = 0; k < cellsPerLine; ++k, a += bytesPerCell) {
        if (k != 0 && k % (cellsPerLine / 2) == 0)
            text += ' ';
        if (printFrom <= a && a < printTo && a < s)
            text += formatValue(cellFormat, readAt(a) & mask);
        else
            text.append(static_cast<size_t>(digitsPerCell + 1), ' ');
    }
    if (devCtx().devClass < 8) {
        for (int64_t c = lineStart; c < lineStart + b; ++c) {
            if (c < printFrom || c >= printTo || c >= s) {
                text += ' ';
                continue;
            }
            auto ch = static_cast<uint8_t>(readAt(c));
            // Control codes and 0xFF print as dots, so that a data byte cannot break the line
            // layout.
            text += ch < 0x20 || ch == 0xFF ? '.' : static_cast<char>(ch);
        }
    }
    return text;
}
