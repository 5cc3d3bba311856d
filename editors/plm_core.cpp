/*
 * Draws and edits a table of 40 fuses per line whose display runs against the fuse order: the
 * terms are mirrored within fuses 0-31 and the outputs within fuses 32-39. The caret and the block
 * therefore count display columns, and fuses are reached only after mirroring. Typed keys change
 * fuses in enterChar, while line commands go to the exchanger's editCommand. The polarity word
 * lies behind the line fuses and has its own small editor, which preKeyDown asks for by leaving a
 * request that takePolarityRequest hands over.
 */
#include "editors/plm_core.h"

#include <algorithm>

#include "buffers/device_context.h"
#include "buffers/fuse_map.h"
#include "common/lang.h"
#include "common/styles.h"
#include "editors/hex_format.h"
#include "editors/hex_menu.h"

namespace {
enum : int {
    ID_PLM_INSERT = 32891, ID_PLM_DELETE, ID_PLM_SWAP_UP, ID_PLM_SWAP_DOWN, ID_PLM_STORE, ID_PLM_RESTORE,
    ID_PLM_CLEAR,
};

// One menu entry. The code is what editCommand receives; it does not follow the order of the ids,
// so it has to be looked up.
struct LineCommand {
    int id;
    const char* text;
    int code;
};

constexpr LineCommand kLineCommands[] = {
    {ID_PLM_INSERT, "Insert line\tAlt F2", 0},     {ID_PLM_DELETE, "Delete line\tAlt F3", 6},
    {ID_PLM_SWAP_UP, "Swap line up\tAlt F6", 4},   {ID_PLM_SWAP_DOWN, "Swap line down\tAlt F7", 3},
    {ID_PLM_STORE, "Store line\tAlt F8", 2},       {ID_PLM_RESTORE, "Restore line\tAlt F9", 1},
    {ID_PLM_CLEAR, "Clear table\tAlt F10", 5},
};

// The {0, 0} row ends the table, since getAltKeyTable hands out a bare pointer without a length.
constexpr AltKeyRow kPlmAltKeys[] = {
    {ID_PLM_INSERT, VK_F(2)}, {ID_PLM_DELETE, VK_F(3)},  {ID_PLM_SWAP_UP, VK_F(6)}, {ID_PLM_SWAP_DOWN, VK_F(7)},
    {ID_PLM_STORE, VK_F(8)},  {ID_PLM_RESTORE, VK_F(9)}, {ID_PLM_CLEAR, VK_F(10)},  {0, 0},
};

bool isMinusKey(int k) { return k == VK_OEM_MINUS || k == VK_SUBTRACT; }
bool isPeriodKey(int k) { return k == VK_OEM_PERIOD || k == VK_DECIMAL; }
} // namespace

// Any nonzero plane counts as set. B clear and A set gives index 2, 'H'; both set gives index 3,
// '-'.
char plmInputSymbol(int planeB, int planeA) { return ".LH-"[(planeB ? 1 : 0) + 2 * (planeA ? 1 : 0)]; }

uint32_t PlmDataExchange::size()
{
    // The guard keeps the unsigned subtraction from wrapping on a map of fewer than 8 fuses. 1928
    // fuses give 1920, which is 48 lines of 40.
    uint32_t n = JedDataExch::size();
    return n > 8 ? n - 8 : 0;
}

PlmEditorCore::PlmEditorCore()
{
    resetFormats();
    exch = &plmExch;
    m_effects = {};
}

// The argument is ignored: the line arithmetic relies on a size without the polarity fuses, which
// only the editor's own exchanger reports.
void PlmEditorCore::setDataExch(IDataExch*) { exch = &plmExch; }

void PlmEditorCore::resetFormats()
{
    headerFormat = "%.1d";
    addressFormat = "%02d";
    cellFormat = "%d";
    radix = 0;
    cellsPerLine = kPlmCellsPerLine;
    bytesPerCell = 1;
    digitsPerCell = 1;
    mask = 0xFF;
    midGap = 0;
    addressGap = 10;
    charGap = 40;
    barHeight = 2;
}

std::string PlmEditorCore::formatAddress(int64_t lineFirstCell)
{
    if (devCtx().fuseRow == 0)
        return {};
    return formatValue(addressFormat, static_cast<uint32_t>(lineFirstCell / kPlmCellsPerLine));
}

int64_t PlmEditorCore::drawCells(HexLine& line, int64_t cell, int64_t& x, int64_t)
{
    int64_t s = size();
    int64_t x0 = x;
    int w = charSize.cx;
    // Term p reads fuses cell + 2p and the next one but is placed from the right: p = 0 lands at
    // character 30, p = 15 at character 0.
    for (int p = 0; p < 16 && cell + 2 * p < s; ++p) {
        auto f = static_cast<uint32_t>(cell + 2 * p);
        HexRun run;
        run.x = x0 + static_cast<int64_t>(30 - 2 * p) * w;
        run.width = 2 * w;
        // The block is kept in display columns, so the test uses the mirrored column, not the fuse
        // index f.
        run.style = inBlock(cell + 30 - 2 * p) ? STYLE_SELECTION : STYLE_DATA;
        run.bar = run.style == STYLE_SELECTION;
        run.text = {plmInputSymbol(static_cast<int>(exch->read(f)), static_cast<int>(exch->read(f + 1))), ' '};
        line.runs.push_back(std::move(run));
    }
    // 32 characters of terms and a gap of 2 put the outputs at character 34, where
    // plmColumnChar(32) also places the caret.
    x = x0 + static_cast<int64_t>(34) * w;
    return cell + 32;
}

int64_t PlmEditorCore::drawCharColumn(HexLine& line, int64_t cell, int64_t x, int64_t, int64_t)
{
    int64_t s = size();
    int w = charSize.cx;
    // cell is the line's first output fuse, as drawCells returned it, so the line starts 32 cells
    // earlier. Output q belongs to display column 39 - q.
    int64_t lineStart = cell - kPlmInputColumns;
    for (int q = 0; q < 8 && cell + q < s; ++q) {
        HexRun run;
        run.x = x + static_cast<int64_t>(14 - 2 * q) * w;
        run.width = 2 * w;
        run.style = inBlock(lineStart + 39 - q) ? STYLE_SELECTION : STYLE_DATA;
        run.bar = run.style == STYLE_SELECTION;
        run.text = {exch->read(static_cast<uint32_t>(cell + q)) ? '.' : 'A', ' '};
        line.runs.push_back(std::move(run));
    }
    return cell + 8;
}

std::string PlmEditorCore::lineText(int line)
{
    std::string out(kPlmLineChars, ' ');
    HexLine l = renderLine(line);
    int w = std::max(1, charSize.cx);
    for (const HexRun& run : l.runs) {
        int64_t at = (run.x - dataOrigin.x) / w;
        for (size_t i = 0; i < run.text.size(); ++i)
            if (at + static_cast<int64_t>(i) >= 0 && at + static_cast<int64_t>(i) < kPlmLineChars)
                out[static_cast<size_t>(at) + i] = run.text[i];
    }
    // On a blank line find_last_not_of returns npos, and npos + 1 is 0, so the whole string is
    // erased.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

int64_t PlmEditorCore::lineWidth() const
{
    return dataOrigin.x + addressGap + static_cast<int64_t>(kPlmLineChars) * charSize.cx;
}

HexPoint PlmEditorCore::cellToPoint(int64_t cell, int) const
{
    int c = static_cast<int>(cell % kPlmCellsPerLine);
    return {dataOrigin.x + static_cast<int64_t>(charSize.cx) * plmColumnChar(c),
            (cell / kPlmCellsPerLine) * cellSize.cy};
}

int64_t PlmEditorCore::pointToCell(int64_t x, int& digit) const
{
    digit = 0;
    int64_t w = std::max(1, charSize.cx);
    // The upper limit keeps the result on the line: at 49 characters the outputs give 32 + 15 / 2
    // = 39, the last column.
    int64_t dx = std::clamp<int64_t>(x - dataOrigin.x, 0, 49 * w);
    // Clearing the low bit snaps to the first column of a term, so character 7 gives column 6. A
    // point in the gap counts as column 32.
    if (dx < 32 * w)
        return (dx / w) & ~int64_t{1};
    if (dx < 34 * w)
        return 32;
    return 32 + (dx - 34 * w) / (2 * w);
}

bool PlmEditorCore::isValidChar(int key) const
{
    if (column() < kPlmInputColumns)
        return key == 'H' || key == 'L' || isMinusKey(key) || isPeriodKey(key);
    return key == 'A' || isPeriodKey(key);
}

void PlmEditorCore::enterChar(char ch)
{
    if (caretCell < 0 || caretCell >= cellCount())
        return;
    // ch carries a virtual-key code. The cast keeps codes above 127, such as VK_OEM_MINUS (189),
    // from turning negative where char is signed.
    int k = static_cast<uint8_t>(ch);
    int c = column();
    int line = static_cast<int>(caretCell / kPlmCellsPerLine);
    if (c < kPlmInputColumns) {
        // Bit 0 is plane B and bit 1 plane A, the same index as in plmInputSymbol. 'H' is 2, so B
        // is cleared and A set.
        int v = k == 'H' ? 2 : k == 'L' ? 1 : isMinusKey(k) ? 3 : 0;
        setFuse(v & 1, plmPlaneBFuse(line, c));
        setFuse((v >> 1) & 1, plmPlaneAFuse(line, c));
    } else {
        setFuse(k == 'A' ? 0 : 1, plmOutputFuse(line, c));
    }
    invalidateCells(caretCell, caretCell);
}

void PlmEditorCore::moveCaret(int64_t dx, int64_t dy, bool& atBottom)
{
    int64_t a = caretAddress();
    int64_t c = caretCell % kPlmCellsPerLine;
    int64_t s = size();
    if (dy > 0 && a >= s - kPlmCellsPerLine) {
        atBottom = true;
        return;
    }
    if (dx > 0 && a >= s)
        return;
    // A step covers two columns among the terms and one among the outputs. The comparisons differ
    // at column 32: right goes to 33, but left must go back a whole term to 30.
    if (dx > 0)
        caretCell += c >= 32 ? dx : 2 * dx;
    else
        caretCell += c > 32 ? dx : 2 * dx;
    caretCell += kPlmCellsPerLine * dy;
    digitPos = 0;
    if (caretCell < 0) {
        caretCell = c;
        return;
    }
    // A caret past the end goes back by whole lines and keeps its column: with 1920 cells, 1920
    // becomes 1880.
    while (caretCell >= s && caretCell >= kPlmCellsPerLine) {
        caretCell -= kPlmCellsPerLine;
        atBottom = true;
    }
}

void PlmEditorCore::onEnterKey(int64_t&, int64_t&, bool& skipMove, int64_t, int64_t)
{
    // Enter toggles between the ends of the line: from column 0 to column 39, from any other
    // column to 0.
    int64_t lineStart = caretCell - caretCell % kPlmCellsPerLine;
    caretCell = lineStart + (column() == 0 ? kPlmCellsPerLine - 1 : 0);
    digitPos = 0;
    skipMove = true;
}

void PlmEditorCore::onTabKey() {}

const AltKeyRow* PlmEditorCore::getAltKeyTable() const { return kPlmAltKeys; }

void PlmEditorCore::setCaret(int64_t cell)
{
    caretCell = std::clamp<int64_t>(cell, 0, std::max<int64_t>(0, cellCount() - 1));
    digitPos = 0;
    ensureCaretVisible();
    updateCaretPos();
}

int PlmEditorCore::preKeyDown(int vk, bool shift, bool ctrl, bool capsKey)
{
    if (frozen() || cellCount() <= 0)
        return 0;
    int c = column();
    if (vk == VK_UP && !ctrl && caretCell < kPlmCellsPerLine && c >= kPlmInputColumns) {
        polarityRequest = c - kPlmInputColumns;
        return 1;
    }
    if (vk == VK_SPACE) {
        KeyInput right{VK_RIGHT, shift, ctrl};
        right.caps = capsKey;
        keyDown(right);
        return 1;
    }
    if ((vk == VK_HOME || vk == VK_END) && !ctrl) {
        if (!isPersistentBlock() && hasBlock()) {
            blockStart = blockEnd = -1;
            m_effects.repaintAll = true;
        }
        setCaret(caretCell - c + (vk == VK_HOME ? 0 : kPlmCellsPerLine - 1));
        return 1;
    }
    return 0;
}

int PlmEditorCore::takePolarityRequest()
{
    int p = polarityRequest;
    polarityRequest = -1;
    return p;
}

std::unique_ptr<CPtrMenu> PlmEditorCore::buildContextMenu(bool)
{
    auto menu = std::make_unique<CPtrMenu>();
    for (const LineCommand& cmd : kLineCommands)
        menu->appendItem(cmd.id, translate(cmd.text));
    return menu;
}

bool PlmEditorCore::lineCommand(int id)
{
    const LineCommand* cmd = nullptr;
    for (const LineCommand& c : kLineCommands)
        if (c.id == id)
            cmd = &c;
    if (!cmd)
        return false;
    // A swap beyond the first or last line does nothing, yet returns true because the id was
    // recognised.
    if (id == ID_PLM_SWAP_UP && caretCell < kPlmCellsPerLine)
        return true;
    if (id == ID_PLM_SWAP_DOWN && caretCell + kPlmCellsPerLine >= size())
        return true;
    exch->editCommand(cmd->code, static_cast<uint32_t>(caretCell), 0);
    // The caret follows the moved line and keeps its column.
    if (id == ID_PLM_SWAP_UP)
        setCaret(caretCell - kPlmCellsPerLine);
    else if (id == ID_PLM_SWAP_DOWN)
        setCaret(caretCell + kPlmCellsPerLine);
    m_effects.modified = true;
    m_effects.repaintAll = true;
    return true;
}

void PlmEditorCore::shiftSelect(bool, int, bool&) {}

void PlmEditorCore::beginMouseSelect(int64_t) {}

void PlmEditorCore::setBlock(bool, int64_t, int64_t, int64_t) {}

// The fuses are kept in copied, not written to the file, which is only truncated here. loadFile
// pastes from the same store and ignores its file name.
int PlmEditorCore::saveRange(const std::string& fileName, int64_t first, int64_t last)
{
    truncateTransferFile(fileName);
    copied.save(first, last);
    return 0;
}

int PlmEditorCore::loadFile(const std::string&, int64_t addr)
{
    copied.paste(addr, size());
    return 0;
}

// --- polarity ---

void PolarityEditCore::attach(IDataExch* exchanger)
{
    exch = exchanger;
    // The polarity fuses start where the exchanger's size ends. With 1920 line fuses, position 0
    // edits fuse 1927 and position 7 fuse 1920.
    first = exch ? exch->size() : 0;
    position = 0;
}

std::string PolarityEditCore::text() const
{
    std::string out;
    for (int p = 0; p < 8; ++p) {
        if (p)
            out += ' ';
        out += exch && exch->read(first + 7 - static_cast<uint32_t>(p)) ? 'L' : 'H';
    }
    return out;
}

PolarityEditCore::Result PolarityEditCore::keyDown(int vk)
{
    Result r;
    int p = position;
    switch (vk) {
    case VK_LEFT: case VK_BACK: --p; break;
    case VK_RIGHT: ++p; break;
    case VK_RETURN: p = p == 0 ? 7 : 0; break;
    case VK_DOWN: r.focusEditor = true; return r;
    case 'H': case 'L':
        if (exch) {
            exch->write(first + 7 - static_cast<uint32_t>(p), vk == 'L' ? 1 : 0, 1);
            r.modified = true;
        }
        ++p;
        break;
    default:
        return r;
    }
    // The clamp stops the caret at both ends, so typing at position 7 rewrites the same letter.
    position = std::clamp(p, 0, 7);
    r.repaint = true;
    return r;
}

void PolarityEditCore::click(int x, int letterWidth)
{
    // Each letter takes two character widths with its blank. The max avoids a division by zero
    // when the width is not known.
    position = std::clamp(x / std::max(1, 2 * letterWidth), 0, 7);
}
