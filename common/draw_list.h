#pragma once
// A table of text rows and columns that the program draws itself: the model,
// its layout, its drawing and its operations.  The UI toolkit provides the
// measurer and the drawing target.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/font_spec.h"
#include "common/strings.h"

struct CUSize {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const CUSize&) const = default;
};

// Colours are 0x00BBGGRR; kTransparent as a background lets what is behind show.
constexpr int32_t kTransparent = -1;

// Measures a text in a font (null: the device context's current font).
class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    virtual CUSize measure(const FontSpec* font, const std::string& text) = 0;
};

struct CURect {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const CURect&) const = default;
};

// Where a table draws itself; every text is measured again while drawing.
class IDrawTarget : public ITextMeasurer {
public:
    // The text in the rectangle with an alignment code 0..8 (alignFlags).
    virtual void drawText(const FontSpec* font, const std::string& text, const CURect& rect,
                          uint32_t align) = 0;
    // The text with its top-left corner at (x, y).
    virtual void textOut(const FontSpec* font, int32_t x, int32_t y, const std::string& text) = 0;
    virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour,
                          uint32_t width) = 0;
    virtual void setTextColour(int32_t colour) = 0;
    // A colour, or kTransparent.
    virtual void setBackground(int32_t colour) = 0;
};

class CUCell {
public:
    explicit CUCell(const char* text = nullptr) : text(text ? text : "") {}
    explicit CUCell(const std::string& text) : text(text) {}

    uint32_t align = 3;
    int32_t textColour = 0;
    int32_t background = kTransparent;
    std::unique_ptr<FontSpec> font;  // the cell's own font, or none
    int32_t indent = 0;
    CUSize size;
    std::string text;
};

struct CUBorder {
    uint8_t on = 0;
    int32_t colour = 0;
    uint32_t width = 0;
};

enum : int { BORDER_TOP = 0, BORDER_RIGHT = 1, BORDER_BOTTOM = 2, BORDER_LEFT = 3 };

class CUCellRow : public ptrlist<CUCell> {
public:
    CUCellRow() = default;
    CUCellRow(const char* text, bool textRow);
    CUCellRow(const char* text1, const char* text2);
    CUCellRow(const char* text1, const char* text2, const char* text3);

    int32_t height = 0;
    std::array<CUBorder, 4> borders{};
    uint8_t textRow = 0;
};

struct CUCentredBlock {
    int column = 0;
    int firstRow = 0;
    int lastRow = 0;
};

class CUDrawList {
public:
    CUDrawList() = default;
    CUDrawList(const CUDrawList&) = delete;
    CUDrawList& operator=(const CUDrawList&) = delete;

    // DrawText flags of an alignment code 0..8.
    static unsigned alignFlags(uint32_t code);

    void addRow(CUCellRow* row);
    void addBlankRow();
    // A free text row; it leaves the layout as it was.
    void addTextRow(const char* text);
    int getRowCount() const { return static_cast<int>(rows.size()); }

    void setCellAlign(int row, int column, uint32_t code);
    void setCellBkColor(int row, int column, int32_t colour);
    void setCellTextColor(int row, int column, int32_t colour);
    void setRowBorder(int row, int side, int32_t colour, uint32_t width);
    void setLastRowBorder(int side, int32_t colour, uint32_t width);

    // The table's default font; the caller keeps it alive.
    void setFont(const FontSpec* value);
    void setSpacing(int32_t gap, int32_t rowSpacing);
    void setColumnIndent(int column, int32_t indent);
    void setColumnPadding(int32_t pixels) { columnPadding = pixels; }
    void centerColumn(int column, int firstRow, int lastRow);
    // Deletes the rows and forgets the column widths; centred blocks stay.
    void clear();

    // Measures the cells (once per change) and computes the extent.
    void layout(ITextMeasurer& measurer);
    // Lays out when needed, then draws every cell and row border.
    void draw(IDrawTarget& target);
    CUSize getExtent() const { return {totalWidth, totalHeight}; }
    int32_t maxTextWidth(int column, int firstRow, int lastRow) const;

    // The cell at (row, column), or null.
    CUCell* cell(int row, int column) const;

    ptrlist<CUCellRow> rows;
    bool laidOut = false;
    std::vector<int32_t> columnWidths;
    std::vector<int32_t> columnIndents;
    const FontSpec* font = nullptr;
    int32_t columnGap = 2;
    int32_t rowGap = 0;
    int32_t leftMargin = 5;
    int32_t topMargin = 2;
    int32_t totalWidth = 0;
    int32_t totalHeight = 0;
    int32_t rowWidth = 0;
    int32_t columnPadding = 0;
    std::vector<CUCentredBlock> centredBlocks;

private:
    void applyIndents(CUCellRow& row) const;
    const FontSpec* cellFont(const CUCell& c) const;
};
