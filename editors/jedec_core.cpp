/*
 * Edits a fuse map with the hex editor's machinery by making every cell one byte wide, so that the
 * inherited byte addresses are fuse numbers. Drawing and typing go straight to getFuse and
 * setFuse. The inherited copy and paste arrive at the saveRange and loadFile overrides, which keep
 * the bits in a FuseCopyStore and leave the transfer file empty.
 */
#include "editors/jedec_core.h"

#include <cstdio>

#include "buffers/device_context.h"
#include "buffers/fuse_map.h"
#include "common/styles.h"

int fuseCellsPerLine()
{
    uint32_t row = devCtx().fuseRow;
    return static_cast<int>(2 * (row ? row : kStartFuseRow));
}

void FuseCopyStore::save(int64_t from, int64_t to)
{
    // An invalid range empties the store, so a later paste writes nothing.
    if (from < 0 || to < from) {
        copiedCount = 0;
        copiedBits.clear();
        return;
    }
    copiedCount = static_cast<uint32_t>(to - from + 1);
    // One byte more than count / 8 covers a partial last byte: 10 fuses need 2 bytes, and fuse 9
    // is bit 1 of byte 1.
    copiedBits.assign(copiedCount / 8 + 1, 0);
    for (uint32_t k = 0; k < copiedCount; ++k)
        if (getFuse(static_cast<uint32_t>(from + k)))
            copiedBits[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
}

void FuseCopyStore::paste(int64_t at, int64_t size) const
{
    if (at < 0)
        return;
    for (uint32_t k = 0; k < copiedCount && at + k < size; ++k)
        setFuse((copiedBits[k / 8] >> (k % 8)) & 1, static_cast<uint32_t>(at + k));
}

void truncateTransferFile(const std::string& fileName)
{
    if (FILE* f = std::fopen(fileName.c_str(), "wb"))
        std::fclose(f);
}

JedecEditorCore::JedecEditorCore()
{
    // A virtual call made in the base constructor cannot reach this class's override, so the fuse
    // formats are set here. The effects are cleared afterwards to start with none pending.
    resetFormats();
    m_effects = {};
}

void JedecEditorCore::onTabKey() {}

int64_t JedecEditorCore::drawCharColumn(HexLine&, int64_t cell, int64_t, int64_t, int64_t) { return cell; }

int64_t JedecEditorCore::drawCells(HexLine& line, int64_t cell, int64_t& x, int64_t)
{
    int64_t s = size();
    for (int i = 0; i < cellsPerLine && cell < s; ++i, ++cell) {
        // x is the caller's variable and moves on past each cell and the middle gap.
        if (i != 0 && i % (cellsPerLine / 2) == 0)
            x += midGap;
        HexRun run;
        run.x = x;
        run.width = cellSize.cx;
        run.style = inBlock(cell) ? STYLE_SELECTION : STYLE_DATA;
        run.bar = run.style == STYLE_SELECTION;
        run.text = getFuse(static_cast<uint32_t>(cell)) ? "1" : "0";
        line.runs.push_back(std::move(run));
        x += cellSize.cx;
    }
    return cell;
}

void JedecEditorCore::resetFormats()
{
    headerFormat = "%.1d";
    addressFormat = "%06d";
    cellFormat = "%d";
    radix = 0;
    cellsPerLine = fuseCellsPerLine();
    bytesPerCell = 1;
    digitsPerCell = 1;
    mask = 0xFF;
    midGap = 10;
    charGap = 40;
    addressGap = 20;
    barHeight = 2;
}

void JedecEditorCore::enterChar(char ch)
{
    if (caretCell < 0 || caretCell >= cellCount())
        return;
    // Relies on isValidChar having let through only '0' or '1'; the subtraction gives the fuse
    // value.
    setFuse(ch - '0', static_cast<uint32_t>(caretCell));
    invalidateCells(caretCell, caretCell);
}

int64_t JedecEditorCore::lineWidth() const { return HexEditorCore::lineWidth() + 30; }

int JedecEditorCore::saveRange(const std::string& fileName, int64_t first, int64_t last)
{
    truncateTransferFile(fileName);
    copied.save(first, last);
    return 0;
}

int JedecEditorCore::loadFile(const std::string&, int64_t addr)
{
    // The file name is ignored, and paste stops at size().
    copied.paste(addr, size());
    return 0;
}

bool JedecEditorCore::isValidChar(int key) const { return key == '0' || key == '1'; }
