/*
 * Turns the editor's layout numbers into caption texts and positions, so that the strip lines up
 * with the columns below. Two steps fill one vector: drawCaptions adds the column captions and
 * returns the x where they end, and drawExtra continues from there. The models only read the
 * layout, so the editor must have computed it first.
 */
#include "editors/header_captions.h"

#include "common/styles.h"
#include "editors/hex_core.h"
#include "editors/hex_format.h"

int HeaderModel::textHeight() const
{
    const CStyles* s = ed.getStyles();
    return m.measure(s ? &s->style(STYLE_HEADER).font : nullptr, "0").cy;
}

std::vector<HeaderCaption> HeaderModel::captions() const
{
    std::vector<HeaderCaption> out;
    drawExtra(out, drawCaptions(out));
    return out;
}

int HeaderModel::getHeight() const
{
    int th = textHeight();
    // With a text height of 16 the strip is 24 high, and the captions start at 24 / 4 - 1 = 5.
    return th + th / 2;
}

int64_t HeaderModel::drawCaptions(std::vector<HeaderCaption>& out) const
{
    int y = getHeight() / 4 - 1;
    out.push_back({1, y, formatValue(ed.addressFormat, ed.displayAddress(ed.caretAddress()))});
    int64_t x = ed.dataOrigin.x;
    for (int i = 0; i < ed.cellsPerLine; ++i) {
        // The gap falls once, before the middle cell (8 of 16), as in the editor's drawCells.
        // cellsPerLine must be at least 2, or the divisor is 0.
        if (i != 0 && i % (ed.cellsPerLine / 2) == 0)
            x += ed.midGap;
        // The caption is a byte offset: cell 3 of two-byte cells shows 6.
        out.push_back({x, y, formatValue(ed.headerFormat, static_cast<uint32_t>(i * ed.bytesPerCell))});
        x += ed.cellSize.cx;
    }
    return x;
}

void HeaderModel::drawExtra(std::vector<HeaderCaption>& out, int64_t x) const
{
    int y = getHeight() / 4 - 1;
    // x arrives at the right edge of the cells, so adding charGap gives the start of the character
    // column.
    x += ed.charGap;
    for (int i = 0; i < ed.bytesPerLine(); ++i) {
        out.push_back({x, y, formatValue("%X", static_cast<uint32_t>(i % 16))});
        x += ed.charSize.cx;
    }
}

int JedecHeaderModel::getHeight() const
{
    int th = textHeight();
    return 2 * th + th / 2;
}

int64_t JedecHeaderModel::drawCaptions(std::vector<HeaderCaption>& out) const
{
    int th = textHeight();
    out.push_back({1, th - th / 4, formatValue(ed.addressFormat, ed.displayAddress(ed.caretAddress()))});
    int64_t x = ed.dataOrigin.x;
    for (int i = 0; i < ed.cellsPerLine; ++i) {
        if (i != 0 && i % (ed.cellsPerLine / 2) == 0)
            x += ed.midGap;
        // Tens stand above units: column 37 gets 3 in the upper row and 7 in the lower.
        out.push_back({x, th / 4, formatValue(ed.headerFormat, static_cast<uint32_t>(i / 10))});
        out.push_back({x, th / 4 + th, formatValue(ed.headerFormat, static_cast<uint32_t>(i % 10))});
        x += ed.cellSize.cx;
    }
    return x;
}

int PlmHeaderModel::getHeight() const
{
    int th = textHeight();
    return th / 2 + 2 * th;
}

int64_t PlmHeaderModel::drawCaptions(std::vector<HeaderCaption>& out) const
{
    int th = textHeight();
    int64_t x = ed.dataOrigin.x;
    // Each term takes two cells, so the captions are two cells apart.
    int64_t step = 2 * static_cast<int64_t>(ed.cellSize.cx);
    for (int i = 15; i >= 0; --i, x += step) {
        out.push_back({x, th / 4, formatValue(ed.headerFormat, static_cast<uint32_t>(i / 10))});
        out.push_back({x, th / 4 + th, formatValue(ed.headerFormat, static_cast<uint32_t>(i % 10))});
    }
    // One step is left empty between the inputs and the outputs, which therefore start 34 cells
    // from the origin.
    x += step;
    for (int i = 7; i >= 0; --i, x += step) {
        out.push_back({x, th / 4, "H"});
        out.push_back({x, th / 4 + th, formatValue(ed.headerFormat, static_cast<uint32_t>(i))});
    }
    return x;
}

CURect PlmHeaderModel::polarityRect() const
{
    int w = ed.charSize.cx, h = ed.charSize.cy;
    // Eight letters with seven separators make 15 characters, placed 34 characters in, where the
    // outputs start when a cell is one character wide.
    return {static_cast<int32_t>(ed.dataOrigin.x + 34 * w), h / 8, 15 * w, h};
}
