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

unsigned CUDrawList::alignFlags(uint32_t code)
{
    static const unsigned kFlags[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    return code < 9 ? kFlags[code] : 0;
}

void CUDrawList::applyIndents(CUCellRow& row) const
{
    for (std::size_t i = 0; i < row.size() && i < columnIndents.size(); ++i)
        row[i]->indent = columnIndents[i];
}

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
    if (columnIndents.size() <= static_cast<std::size_t>(column))
        columnIndents.resize(static_cast<std::size_t>(column) + 1, 0);
    columnIndents[static_cast<std::size_t>(column)] = indent;
}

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
    if (!laidOut) {
        for (CUCellRow* row : rows) {
            int32_t height = 0;
            for (std::size_t i = 0; i < row->size(); ++i) {
                CUCell& c = *(*row)[i];
                c.size = measurer.measure(c.font ? c.font.get() : font, c.text);
                height = std::max(height, c.size.cy);
                if (columnWidths.size() <= i)
                    columnWidths.resize(i + 1, 0);
                if (!row->textRow)
                    columnWidths[i] = std::max(columnWidths[i], c.size.cx);
            }
            row->height = height;
        }
        // Padding is added once per measuring pass, so a repeated layout
        // with nothing changed gives the same extent.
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
        int32_t indent = (columnWidths[static_cast<std::size_t>(block.column)] -
                          maxTextWidth(block.column, block.firstRow, block.lastRow)) / 2;
        for (int r = std::max(block.firstRow, 0); r <= block.lastRow && r < getRowCount(); ++r)
            if (CUCell* c = cell(r, block.column))
                c->indent = indent;
    }
}

int32_t CUDrawList::maxTextWidth(int column, int firstRow, int lastRow) const
{
    int32_t widest = 0;
    for (int r = std::max(firstRow, 0); r <= lastRow && r < getRowCount(); ++r)
        if (const CUCell* c = cell(r, column))
            widest = std::max(widest, c->size.cx);
    return widest;
}
