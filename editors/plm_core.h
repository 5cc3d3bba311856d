#pragma once
// The PLM table editor without its window: 48 lines of 16 input terms and
// 8 outputs, its keys and line commands, and the polarity word's editor.

#include <cstdint>
#include <string>

#include "buffers/data_exch.h"
#include "editors/jedec_core.h"

// --- display columns and fuses ---
// Line L, display column c: columns 0-31 pair up into input terms; 32-39 are
// the outputs from bit 7 down.
constexpr int kPlmCellsPerLine = 40;
constexpr int kPlmInputColumns = 32;
constexpr int kPlmLineChars = 50;

// The input term shown at column c < 32.
constexpr int plmInputBit(int column) { return 15 - column / 2; }
// The output bit shown at column c >= 32.
constexpr int plmOutputBit(int column) { return 39 - column; }
// The term's plane-B and plane-A fuses of column c < 32 on line L.
constexpr uint32_t plmPlaneBFuse(int line, int column) { return static_cast<uint32_t>(40 * line + 30 - column); }
constexpr uint32_t plmPlaneAFuse(int line, int column) { return static_cast<uint32_t>(40 * line + 31 - column); }
// The output fuse of column c >= 32 on line L.
constexpr uint32_t plmOutputFuse(int line, int column) { return static_cast<uint32_t>(40 * line + 71 - column); }
// Display column -> character offset from the line's first-cell x.
constexpr int plmColumnChar(int column) { return column < 32 ? (column & ~1) : 2 * column - 30; }
// ".LH-"[B + 2A]
char plmInputSymbol(int planeB, int planeA);

// The fuse-map exchanger without the 8 polarity fuses: 1920 line fuses.
class PlmDataExchange : public JedDataExch {
public:
    uint32_t size() override;
};

class PlmEditorCore : public HexEditorCore {
public:
    PlmEditorCore();

    void setDataExch(IDataExch* value) override;
    void onEnterKey(int64_t& dx, int64_t& dy, bool& skipMove, int64_t posInLine, int64_t lineDigits) override;
    void onTabKey() override;
    const AltKeyRow* getAltKeyTable() const override;
    int preKeyDown(int vk, bool shift, bool ctrl, bool capsKey) override;
    std::unique_ptr<CPtrMenu> buildContextMenu(bool clipboardBlock) override;
    int64_t drawCharColumn(HexLine& line, int64_t cell, int64_t x, int64_t y, int64_t byteAddr) override;
    int64_t drawCells(HexLine& line, int64_t cell, int64_t& x, int64_t y) override;
    void resetFormats() override;
    std::string formatAddress(int64_t lineFirstCell) override;
    void shiftSelect(bool shift, int vk, bool& selectingFlag) override;
    void beginMouseSelect(int64_t cell) override;
    void setBlock(bool shift, int64_t oldStart, int64_t oldEnd, int64_t oldCaretCell) override;
    void enterChar(char ch) override;
    void moveCaret(int64_t dx, int64_t dy, bool& atBottom) override;
    int64_t lineWidth() const override;
    int saveRange(const std::string& fileName, int64_t first, int64_t last) override;
    int loadFile(const std::string& fileName, int64_t addr) override;
    HexPoint cellToPoint(int64_t cell, int digit) const override;
    int64_t pointToCell(int64_t x, int& digit) const override;
    bool isValidChar(int key) const override;

    // A line command (32891-32897); false for any other id.
    bool lineCommand(int id);
    // The line as painted, 50 characters, trailing blanks cut.
    std::string lineText(int line);

    PlmDataExchange& ownExch() { return plmExch; }
    // Set by Up from line 0 in an output column: the polarity position to
    // focus, once; -1 when none is pending.
    int takePolarityRequest();

private:
    int column() const { return static_cast<int>(caretCell % kPlmCellsPerLine); }
    void setCaret(int64_t cell);

    PlmDataExchange plmExch;
    FuseCopyStore copied;
    int polarityRequest = -1;
};

// The polarity word's eight letters: position p edits fuse first + 7 - p,
// "L" set, "H" clear.
class PolarityEditCore {
public:
    struct Result {
        bool repaint = false;
        bool modified = false;
        bool focusEditor = false;
    };

    explicit PolarityEditCore(IDataExch* exchanger = nullptr) { attach(exchanger); }
    void attach(IDataExch* exchanger);
    // "H H H H H H H H" for a cleared word.
    std::string text() const;
    Result keyDown(int vk);
    // Position from a click at x with the letter width.
    void click(int x, int letterWidth);
    int caretX(int letterWidth) const { return letterWidth * 2 * position; }

    int position = 0;
    uint32_t first = 0;

private:
    IDataExch* exch = nullptr;
};
