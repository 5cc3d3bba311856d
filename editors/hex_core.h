#pragma once
// The hex editor without its window: formats, layout, caret and block,
// typing, the commands over the exchanger and the texts it shows.  The
// widget (editors/gui) paints the runs it computes, turns input into
// KeyInput and MouseInput and carries out the effects each call leaves.
// The fuse-map and PLM editors derive from it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "buffers/file_range.h"
#include "common/draw_list.h"
#include "editors/key_map.h"

class IDataExch;
class CStyles;
class CPtrMenu;

struct HexPoint {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const HexPoint&) const = default;
};

// A mouse event in client coordinates of the editor's viewport.
struct MouseInput {
    int x = 0;
    int y = 0;
    bool shift = false;
    bool left = false;  // the left button is held
};

// A request for the document's sum box; to is exclusive.
struct SumRequest {
    bool crc = false;
    std::string caption;
    uint32_t from = 0;
    uint32_t to = 0;
    bool operator==(const SumRequest&) const = default;
};

// What a call of the core leaves for the widget to do.
struct HexEffects {
    std::vector<std::pair<int64_t, int64_t>> repaintCells;  // lines of cell a..b
    bool repaintAll = false;
    bool scrolled = false;        // the core's scroll position changed
    bool scrollToBottom = false;
    bool caretMoved = false;
    bool headerRepaint = false;
    bool scrollSizes = false;     // the totals changed
    std::vector<int> selfCommands;  // commands for the editor itself
    std::vector<int> sendCommands;  // commands passed on to the document
    bool modified = false;
    std::vector<SumRequest> sums;

    bool empty() const;
};

// One painted piece of a line: the text at x in a style, over its own
// rectangle of width; bar: the style's background bar under it.
struct HexRun {
    int64_t x = 0;
    int32_t width = 0;
    std::string text;  // CP1251 in the character column; empty: nothing drawn
    int style = 0;
    bool bar = false;
};

struct HexLine {
    int64_t y = 0;
    HexRun address;
    std::vector<HexRun> runs;
};

// The block's ends as bytes, inclusive.
struct ByteRange {
    int64_t first = 0;
    int64_t last = 0;
    bool operator==(const ByteRange&) const = default;
};

struct PrintPlan {
    int64_t printFrom = 0;
    int64_t printTo = 0;  // exclusive
    int64_t printLines = 0;
    int64_t linesPerPage = 1;
    int64_t pages = 1;
};

struct AltKeyRow {
    unsigned command;
    unsigned vk;
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
};

class HexEditorCore {
public:
    HexEditorCore();
    virtual ~HexEditorCore() = default;
    HexEditorCore(const HexEditorCore&) = delete;
    HexEditorCore& operator=(const HexEditorCore&) = delete;

    // --- the 27 operations the fuse-map and PLM editors may override ---
    virtual void setDataExch(IDataExch* value);
    virtual void onEnterKey(int64_t& dx, int64_t& dy, bool& skipMove, int64_t posInLine, int64_t lineDigits);
    virtual void onTabKey();
    virtual const AltKeyRow* getAltKeyTable() const;
    virtual int onAltKey(int vk);
    virtual int preKeyDown(int vk, bool shift, bool ctrl, bool capsKey);
    virtual std::unique_ptr<CPtrMenu> buildContextMenu(bool clipboardBlock);
    virtual int64_t digitToCell(int64_t digitIndex) const;
    virtual int64_t drawCharColumn(HexLine& line, int64_t cell, int64_t x, int64_t y, int64_t byteAddr);
    virtual int64_t drawCells(HexLine& line, int64_t cell, int64_t& x, int64_t y);
    virtual void resetFormats();
    virtual std::string formatAddress(int64_t lineFirstCell);
    virtual void shiftSelect(bool shift, int vk, bool& selectingFlag);
    virtual void beginMouseSelect(int64_t cell);
    virtual void setBlock(bool shift, int64_t oldStart, int64_t oldEnd, int64_t oldCaretCell);
    virtual void enterChar(char ch);
    virtual int bytesPerLine() const;
    virtual void moveCaret(int64_t dx, int64_t dy, bool& atBottom);
    virtual int64_t lineWidth() const;
    virtual int saveRange(const std::string& fileName, int64_t first, int64_t last);
    virtual int loadFile(const std::string& fileName, int64_t addr);
    virtual HexPoint cellToPoint(int64_t cell, int digit) const;
    virtual int64_t pointToCell(int64_t x, int& digit) const;
    virtual int64_t rowFirstCell(int64_t y, bool roundUp, bool clampToLast) const;
    virtual bool isValidChar(int key) const;
    virtual std::string formatPrintLine(int64_t lineIndex);
    virtual int64_t caretDigitPos() const;

    // --- attaching and layout ---
    void attach(IDataExch* value, CStyles* styleSet, ITextMeasurer* textMeasurer);
    void computeLayout();
    void setClientSize(int width, int height);
    void setScrollPos(int64_t x, int64_t y);
    int64_t scrollX() const { return m_scrollX; }
    int64_t scrollY() const { return m_scrollY; }
    int64_t maxScrollY() const;
    int64_t totalHeight() const { return totalLines() * cellSize.cy; }
    int clientWidth() const { return m_clientWidth; }
    int clientHeight() const { return m_clientHeight; }

    // --- accessors ---
    IDataExch* dataExch() const { return exch; }
    CStyles* getStyles() const { return styles; }
    int getBytesPerCell() const { return bytesPerCell; }
    int getRadix() const { return radix; }
    int getDigitsPerCell() const { return digitsPerCell; }
    std::string getCellFormat() const { return cellFormatFor(); }
    std::string cellFormatFor() const;
    int64_t cellsRightEdge() const;
    int64_t charColumnX(int64_t byteInLine) const;
    void remapTailAddress(int64_t& addr) const;
    uint32_t displayAddress(int64_t byteAddr) const;
    int64_t size() const;
    int64_t cellCount() const { return size() / bytesPerCell; }
    int64_t totalLines() const;
    bool charColumnByte(HexPoint p, int64_t& byte) const;
    bool isEeprom() const;
    bool hasBlock() const { return blockStart != -1 || blockEnd != -1; }
    void blockCells(int64_t& lo, int64_t& hi) const;
    bool inBlock(int64_t cell) const;
    int64_t getCaretCell() const { return caretCell; }
    void setCaretCell(int64_t cell) { caretCell = cell; }
    bool isInCharColumn() const { return inCharColumn != 0; }

    // --- caret ---
    int64_t caretAddress() const;
    void addressToCaret(int64_t address);
    void moveCaretToAddress(int64_t address);
    bool caretAtEnd() const;
    void charColumnHomeEnd(int vk);
    HexPoint caretPoint() const;
    void updateCaretPos();
    void ensureCaretVisible();
    void focusFirstCell();
    void placeCaretAtPoint(HexPoint p);
    void refresh(int64_t addr);

    // --- input ---
    static bool isNavigationKeyCode(int vk, bool inChars);
    bool isNavigationKey(int vk) const { return isNavigationKeyCode(vk, inCharColumn != 0); }
    void keyDown(const KeyInput& key);
    void keyUp(int vk);
    void mousePress(const MouseInput& m);
    void mouseMove(const MouseInput& m);
    void mouseRelease();
    void mouseDoubleClick(const MouseInput& m);
    void timerTick(const MouseInput& last);
    void invalidateCells(int64_t a, int64_t b);
    void repaintBlockChange(int64_t oldStart, int64_t oldEnd);

    // --- formats ---
    void setCellWidth(int bytes);
    void setRadix(int value);
    void cycleCellWidth();
    void cycleRadix();

    // --- commands without a dialog ---
    bool coreCommand(int id);
    std::optional<ByteRange> blockBytes() const;
    std::optional<ByteRange> blockBufferRange() const;
    std::optional<ByteRange> blockDisplayRange() const;
    void fillRange(int64_t address, int64_t count, uint32_t value);
    void fillToEnd(uint32_t value);
    void fillLineToEnd(uint32_t value);
    void fillBlock(uint32_t value);
    void invertRange(int64_t first, int64_t last);
    void inverseData();
    void inverseLine();
    void invertBlock();
    void inverseAddresses();
    void initBuffer();
    bool findPattern(int64_t start, const std::vector<uint8_t>& pattern);
    bool findNext();
    void gotoAddress(int64_t entered);
    void selectRange(int64_t startAddress, int64_t endAddress, bool afterLoad);
    // The load/save record for the block, from the document's record.
    std::optional<FileRange> blockFileRange(const FileRange& base) const;

    // --- clipboard ---
    std::string clipboardText(int64_t first, int64_t last);
    // Writes the block into the transfer file; -1 after "Clipboard Error".
    int copyToTransferFile(const std::string& fileName);
    // Loads a transfer file named by a clipboard payload at the caret.
    int pasteFromPayload(const std::string& payload);

    // --- menus and enabling ---
    CommandState queryBlockCommand(int id, bool clipboardBlock) const;

    // --- printing ---
    PrintPlan planPrint(bool selection, int64_t pageHeight, int64_t lineHeight);
    static std::string printHeader(const std::string& path, const std::string& title, int page);

    // --- painting ---
    HexLine renderLine(int64_t n);
    // Lines meeting [top, bottom) in content pixels.
    std::pair<int64_t, int64_t> visibleLines(int64_t top, int64_t bottom) const;

    HexEffects takeEffects();
    const HexEffects& effects() const { return m_effects; }

    // The editors' one frozen flag (device operations write the buffers).
    static bool frozen();
    static void setFrozenFlag(bool value);

    // --- state, named as the editor's design names it ---
    std::vector<uint8_t> lastPattern;
    std::string addressFormat;
    std::string cellFormat;
    std::string headerFormat;
    int cellsPerLine = 16;
    int midGap = 20;
    int addressGap = 20;
    int charGap = 40;
    int bytesPerCell = 1;
    int digitsPerCell = 2;
    int barHeight = 2;
    int radix = 2;
    CStyles* styles = nullptr;
    uint32_t mask = 0xFF;
    int digitPos = 0;
    int64_t anchorCell = 0;
    int64_t blockStart = -1;
    int64_t blockEnd = -1;
    HexPoint dataOrigin;
    CUSize charSize;
    CUSize cellSize;
    CUSize addressSize;
    CUSize charColumnSize;
    int64_t caretCell = 0;
    IDataExch* exch = nullptr;
    uint8_t inCharColumn = 0;
    int64_t printFrom = 0;
    int64_t printTo = 0;
    HexPoint mouseDownPoint;
    std::vector<uint8_t> findBytes;
    std::vector<uint8_t> findText;
    uint8_t selecting = 0;
    bool hasFocus = false;

protected:
    void applyFormats();
    void repaintBlockLines(int64_t a, int64_t b);
    int64_t clampScrollY(int64_t y) const;
    int64_t clampScrollX(int64_t x) const;
    uint32_t readAt(int64_t addr) const;

    HexEffects m_effects;
    ITextMeasurer* measurer = nullptr;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int64_t m_scrollX = 0;
    int64_t m_scrollY = 0;
};

// The exchanger's read of one cell's 4 bytes.
uint32_t readAt(IDataExch* exch, uint32_t addr);

// The clipboard's transfer file, a relative name in the current directory.
const char* getClipboardFileName();
// Whether a clipboard payload names the editor's transfer file.
bool isClipboardPayload(const std::string& payload);
bool isPersistentBlock();
uint32_t getDisplayMode();
