/*
 * Keeps a table of text cells, works out column widths and row heights from the measured texts,
 * and paints the result on a drawing target. Rows and settings come first, then layout, then draw,
 * which runs layout itself while laidOut is false. addRow, setFont, setSpacing and clear reset
 * laidOut, so the next layout measures afresh; colours, alignment and borders are read at each
 * draw and need no new layout. Centred blocks become cell indents at the end of layout, because
 * they need the final widths and text sizes.
 */
#include "common/draw_list.h"

#include <algorithm>

CUCellRow::CUCellRow(const char* text, bool isTextRow)
{
    push_back(new CUCell(text));
    textRow = isTextRow ? 1 : 0;
}

CUCellRow::CUCellRow(const char* text1, const char* text2)
{
    push_back(new CUCell(text1));
    push_back(new CUCell(text2));
}

CUCellRow::CUCellRow(const char* text1, const char* text2, const char* text3)
{
    push_back(new CUCell(text1));
    push_back(new CUCell(text2));
    push_back(new CUCell(text3));
}

// A code is three times the vertical position plus the horizontal one, while the flags hold the
// vertical part in steps of 4: code 5 is 3 + 2 and gives 4 + 2 = 6. A code above 8 gives 0, the
// same as code 0.
unsigned CUDrawList::alignFlags(uint32_t code)
{
    static const unsigned kFlags[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    return code < 9 ? kFlags[code] : 0;
}

const FontSpec* CUDrawList::cellFont(const CUCell& c) const { return c.font ? c.font.get() : font; }

// Runs when a row is added, so a later setColumnIndent reaches only rows added after it. Cells
// beyond the end of columnIndents keep their own indent.
void CUDrawList::applyIndents(CUCellRow& row) const
{
    for (std::size_t i = 0; i < row.size() && i < columnIndents.size(); ++i)
        row[i]->indent = columnIndents[i];
}

// Takes over a row made with new, since clear deletes it. A null row is ignored.
void CUDrawList::addRow(CUCellRow* row)
{
    if (!row)
        return;
    applyIndents(*row);
    rows.push_back(row);
    laidOut = false;
}

void CUDrawList::addBlankRow() { addRow(new CUCellRow(" ", " ", " ")); }

void CUDrawList::addTextRow(const char* text)
{
    auto* row = new CUCellRow(text, true);
    applyIndents(*row);
    rows.push_back(row);
}

// The setters rely on this check to ignore positions outside the table. Rows may differ in length,
// so the column is compared with its own row.
CUCell* CUDrawList::cell(int row, int column) const
{
    if (row < 0 || row >= getRowCount())
        return nullptr;
    const CUCellRow& r = *rows[static_cast<std::size_t>(row)];
    if (column < 0 || column >= static_cast<int>(r.size()))
        return nullptr;
    return r[static_cast<std::size_t>(column)];
}

void CUDrawList::setCellAlign(int row, int column, uint32_t code)
{
    if (CUCell* c = cell(row, column))
        c->align = code;
}

void CUDrawList::setCellBkColor(int row, int column, int32_t colour)
{
    if (CUCell* c = cell(row, column))
        c->background = colour;
}

void CUDrawList::setCellTextColor(int row, int column, int32_t colour)
{
    if (CUCell* c = cell(row, column))
        c->textColour = colour;
}

void CUDrawList::setRowBorder(int row, int side, int32_t colour, uint32_t width)
{
    if (row < 0 || row >= getRowCount() || side < 0 || side > 3)
        return;
    CUBorder& b = rows[static_cast<std::size_t>(row)]->borders[static_cast<std::size_t>(side)];
    b.on = 1;
    b.colour = colour;
    b.width = width;
}

void CUDrawList::setLastRowBorder(int side, int32_t colour, uint32_t width)
{
    if (!rows.empty())
        setRowBorder(getRowCount() - 1, side, colour, width);
}

void CUDrawList::setFont(const FontSpec* value)
{
    font = value;
    laidOut = false;
}

void CUDrawList::setSpacing(int32_t gap, int32_t rowSpacing)
{
    columnGap = gap;
    rowGap = rowSpacing;
    laidOut = false;
}

void CUDrawList::setColumnIndent(int column, int32_t indent)
{
    if (column < 0)
        return;
    // Growing fills the skipped columns with 0: setting column 3 first makes four entries, and the
    // leading three are 0.
    if (columnIndents.size() <= static_cast<std::size_t>(column))
        columnIndents.resize(static_cast<std::size_t>(column) + 1, 0);
    columnIndents[static_cast<std::size_t>(column)] = indent;
}

// Only records the block; layout turns it into indents. lastRow is inclusive and may lie past the
// end of the table.
void CUDrawList::centerColumn(int column, int firstRow, int lastRow)
{
    centredBlocks.push_back({column, firstRow, lastRow});
}

void CUDrawList::clear()
{
    rows.clear();
    columnWidths.clear();
    laidOut = false;
}

void CUDrawList::layout(ITextMeasurer& measurer)
{
    totalHeight = 0;
    // laidOut saves only the measuring; the extent and the centred blocks are worked out on every
    // call.
    if (!laidOut) {
        // Every measuring pass starts the widths afresh and pads them once,
        // so layouts before and after a change agree on unchanged cells.
        columnWidths.clear();
        for (CUCellRow* row : rows) {
            int32_t height = 0;
            for (std::size_t i = 0; i < row->size(); ++i) {
                CUCell& c = *(*row)[i];
                c.size = measurer.measure(cellFont(c), c.text);
                height = std::max(height, c.size.cy);
                if (columnWidths.size() <= i)
                    columnWidths.resize(i + 1, 0);
                // A text row counts for its own height but not for the widths, so a long title
                // does not stretch the first column.
                if (!row->textRow)
                    columnWidths[i] = std::max(columnWidths[i], c.size.cx);
            }
            row->height = height;
        }
        // Padding waits until every row is measured, so it counts once per column: texts 30 and 50
        // wide with padding 4 give 54.
        for (int32_t& w : columnWidths)
            w += columnPadding;
        laidOut = true;
    }
    for (const CUCellRow* row : rows)
        totalHeight += row->height;
    totalWidth = 2 * leftMargin;
    for (int32_t w : columnWidths)
        totalWidth += w;

    for (const CUCentredBlock& block : centredBlocks) {
        if (block.column < 0 || static_cast<std::size_t>(block.column) >= columnWidths.size())
            continue;
        // The whole block shares the indent that centres its widest text, so its cells stay flush
        // with each other. A column 54 wide with a widest text of 40 gives (54 - 40) / 2 = 7.
        int32_t indent = (columnWidths[static_cast<std::size_t>(block.column)] -
                          maxTextWidth(block.column, block.firstRow, block.lastRow)) / 2;
        for (int r = std::max(block.firstRow, 0); r <= block.lastRow && r < getRowCount(); ++r)
            if (CUCell* c = cell(r, block.column))
                c->indent = indent;
    }
}

void CUDrawList::draw(IDrawTarget& target)
{
    if (!laidOut)
        layout(target);
    // Rows span the columns and the gaps between them unless rowWidth is set.
    int32_t spanned = rowWidth;
    // Columns of 40, 30 and 20 with a gap of 2 span 90 + 2 * 2 = 94. The empty check also keeps
    // size() - 1 from wrapping around.
    if (spanned == 0 && !columnWidths.empty()) {
        for (int32_t w : columnWidths)
            spanned += w;
        spanned += columnGap * static_cast<int32_t>(columnWidths.size() - 1);
    }
    int32_t y = topMargin;
    for (CUCellRow* row : rows) {
        int32_t x = leftMargin;
        const CURect rowRect{leftMargin, y, spanned, row->height};
        for (std::size_t i = 0; i < row->size(); ++i) {
            CUCell& c = *(*row)[i];
            const FontSpec* f = cellFont(c);
            const int32_t width = i < columnWidths.size() ? columnWidths[i] : 0;
            target.setBackground(c.background);
            target.setTextColour(c.textColour);
            CURect r{x, y, width, row->height};
            // Only the left-aligned codes take the indent; it would push centred or right-aligned
            // text out of place.
            if (c.align == 0 || c.align == 3 || c.align == 6)
                r.left += c.indent;
            if (row->textRow)
                target.textOut(f, r.left, r.top, c.text);
            else
                target.drawText(f, c.text, r, c.align);
            c.size = target.measure(f, c.text);
            x += width + columnGap;
        }
        y += row->height + rowGap;

        // y already points at the next row, so the border ends come from rowRect. The entries must
        // keep the order of the BORDER_ values: top, right, bottom, left.
        const int32_t l = rowRect.left, t = rowRect.top;
        const int32_t rt = l + rowRect.width, b = t + rowRect.height;
        const int32_t ends[4][4] = {{l, t, rt, t}, {rt, t, rt, b}, {l, b, rt, b}, {l, t, l, b}};
        for (std::size_t side = 0; side < 4; ++side) {
            const CUBorder& border = row->borders[side];
            if (border.on)
                target.drawLine(ends[side][0], ends[side][1], ends[side][2], ends[side][3], border.colour,
                                border.width);
        }
    }
}

// Uses the sizes stored by the last layout or draw, so a cell not yet measured counts as 0.
int32_t CUDrawList::maxTextWidth(int column, int firstRow, int lastRow) const
{
    int32_t widest = 0;
    for (int r = std::max(firstRow, 0); r <= lastRow && r < getRowCount(); ++r)
        if (const CUCell* c = cell(r, column))
            widest = std::max(widest, c->size.cx);
    return widest;
}
