/*
 * Feeds key presses, mouse events and timer ticks to the core and checks where the caret, block
 * and bytes end up. Input comes as small structs, so modifier and button state travels with each
 * event instead of being asked of the system. Keys that stand for commands are not carried out:
 * the core queues the command id among its effects, and a test must pass it back to coreCommand()
 * to see it work. Pixel positions rely on the fixture's fixed character size and its ten visible
 * lines of 18 pixels.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/settings_vars.h"
#include "editors/hex_commands.h"
#include "hex_fixture.h"
#include "platform/codepage.h"

namespace {
KeyInput caps(int vk) { KeyInput k{vk}; k.caps = true; return k; }
KeyInput ru(int vk) { KeyInput k{vk}; k.ruLayout = true; return k; }
} // namespace

// {start state, keys} -> {caret, block, bytes, effects}
TEST_F(Keys, Table)
{
    // A row lists the buffer size, a setup step, the keys and the expected end state. An empty
    // byte list is itself a check: the keys must then write nothing.
    struct Case {
        const char* name;
        uint32_t size;
        std::function<void(HexEditorCore&)> start;
        std::vector<KeyInput> keys;
        int64_t caretCell;
        int digit;  // -1: not checked
        std::pair<int64_t, int64_t> block;
        std::vector<std::pair<uint32_t, uint8_t>> bytes;
    };
    auto none = [](HexEditorCore&) {};
    auto at = [](int64_t cell, int digit) {
        // Sets the fields directly, so a row can begin in the middle of a cell without keys that
        // might have side effects.
        return [=](HexEditorCore& c) { c.caretCell = cell; c.digitPos = digit; };
    };
    const std::pair<int64_t, int64_t> noBlock{-1, -1};
    // Typing replaces one digit of the cell and steps on. Decimal 9 over 255 makes 955, and cut to
    // 8 bits this is 955 - 768 = 187. In the number column modifiers and layout do not matter, so
    // Shift+3 is still the digit 3; in the character column they choose the stored byte. Down
    // needs a cell 16 further on: in a 20-byte view cell 3 reaches 19, while cell 4 would need 20
    // and stays.
    const Case cases[] = {
        {"A5 over 00", 64, none, {K('A'), K('5')}, 1, 0, noBlock, {{0, 0xA5}}},
        {"Enter mid-line to the line's start", 64, at(2, 1), {K(VK_RETURN)}, 0, 0, noBlock, {}},
        {"Enter at the line's start to its end", 64, none, {K(VK_RETURN)}, 15, 1, noBlock, {}},
        {"Enter back", 64, at(15, 1), {K(VK_RETURN)}, 0, 0, noBlock, {}},
        {"Ctrl+End", 256, at(3, 0), {C(VK_END)}, 0xF3, 0, noBlock, {}},
        {"Ctrl+Page Down", 256, at(3, 0), {C(VK_NEXT)}, 0xF3, 0, noBlock, {}},
        {"Ctrl+Home keeps the column", 256, at(0x53, 1), {C(VK_HOME)}, 3, 1, noBlock, {}},
        {"Down on the last line", 256, at(0xF3, 0), {K(VK_DOWN)}, 0xF3, 0, noBlock, {}},
        {"Shift+Right x3", 64, at(4, 0), {S(VK_SHIFT), S(VK_RIGHT), S(VK_RIGHT), S(VK_RIGHT)}, 7, 0, {4, 6}, {}},
        {"Shift+Right x3, Shift+Left x3", 64, at(4, 0),
         {S(VK_SHIFT), S(VK_RIGHT), S(VK_RIGHT), S(VK_RIGHT), S(VK_LEFT), S(VK_LEFT), S(VK_LEFT)}, 4, 0, noBlock, {}},
        {"R1: Shift+Left x2 from 10", 64, at(10, 0), {S(VK_LEFT), S(VK_LEFT)}, 8, 0, {8, 9}, {}},
        {"Backspace", 64, at(3, 0), {K(VK_BACK)}, 2, 1, noBlock, {}},
        {"Space", 64, at(3, 1), {K(VK_SPACE)}, 4, 0, noBlock, {}},
        {"decimal 9 over 255", 64, [this](HexEditorCore& c) { ex.bytes[0] = 255; c.coreCommand(ID_DEC); c.digitPos = 0; },
         {K('9')}, 0, 1, noBlock,
         {{0, 187}}},
        {"M2: Caps+2", 64, none, {caps('2')}, 0, 1, noBlock, {{0, 0x20}}},
        {"M2: Shift+3", 64, none, {S('3')}, 0, 1, noBlock, {{0, 0x30}}},
        {"M2: Russian A", 64, none, {ru('A')}, 0, 1, noBlock, {{0, 0xA0}}},
        {"keypad digits", 64, none, {K(0x61), K(0x69)}, 1, 0, noBlock, {{0, 0x19}}},
        {"short cells 1234", 64, [](HexEditorCore& c) { c.coreCommand(ID_SHORT); c.digitPos = 0; },
         {K('1'), K('2'), K('3'), K('4')}, 1, 0, noBlock, {{0, 0x34}, {1, 0x12}}},
        {"char column a", 64, [](HexEditorCore& c) { c.inCharColumn = 1; }, {K('A')}, 1, 1, noBlock, {{0, 0x61}}},
        {"char column Shift+A", 64, [](HexEditorCore& c) { c.inCharColumn = 1; }, {S('A')}, 1, 1, noBlock,
         {{0, 0x41}}},
        {"char column Russian", 64, [](HexEditorCore& c) { c.inCharColumn = 1; }, {ru('Q')}, 1, 1, noBlock,
         {{0, 0xE9}}},
        {"char column Home", 64, [](HexEditorCore& c) { c.inCharColumn = 1; c.moveCaretToAddress(0x15); },
         {K(VK_HOME)}, 0x10, 1, noBlock, {}},
        {"char column End", 64, [](HexEditorCore& c) { c.inCharColumn = 1; c.moveCaretToAddress(0x15); },
         {K(VK_END)}, 0x1F, 1, noBlock, {}},
        {"Tab there and back", 64, none, {K(VK_TAB), K(VK_TAB)}, 0, 0, noBlock, {}},
        {"R2: Down from cell 3 of a 20-byte view", 20, at(3, 0), {K(VK_DOWN)}, 19, 0, noBlock, {}},
        {"R2: Down from cell 4 stays", 20, at(4, 0), {K(VK_DOWN)}, 4, 0, noBlock, {}},
        {"M1: empty view", 0, none, {K('A'), K(VK_RIGHT), K(VK_END), C(VK_END), C('A'), K(VK_DOWN)}, 0, 0,
         noBlock, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new core per row keeps caret, block and format from leaking into the next one. The
        // exchanger is shared, so its bytes are set anew.
        HexEditorCore ed;
        ex.bytes.assign(c.size, 0);
        ed.attach(&ex, &styles, &measurer);
        ed.setClientSize(670, 18 * 10);
        c.start(ed);
        // Cleared after the setup step, so that only writes caused by the keys are counted.
        ex.writes.clear();
        for (const KeyInput& k : c.keys)
            ed.keyDown(k);
        EXPECT_EQ(ed.caretCell, c.caretCell);
        if (c.digit >= 0) {
            EXPECT_EQ(ed.digitPos, c.digit);
        }
        int64_t lo = 0, hi = 0;
        ed.blockCells(lo, hi);
        EXPECT_EQ(std::make_pair(lo, hi), c.block);
        for (auto [addr, value] : c.bytes)
            EXPECT_EQ(ex.bytes[addr], value) << addr;
        if (c.bytes.empty()) {
            EXPECT_TRUE(ex.writes.empty());
        }
    }
}

// The repaint covers cells 0 to 1, although only cell 0 has changed.
TEST_F(Keys, TypingMarksModifiedAndRepaints)
{
    open(64);
    core.keyDown(K('7'));
    HexEffects fx = core.takeEffects();
    EXPECT_TRUE(fx.modified);
    ASSERT_FALSE(fx.repaintCells.empty());
    EXPECT_EQ(fx.repaintCells[0], cells(0, 1));
}

// The caret is on the last of 256 lines while the view has been scrolled back to the top. Down
// cannot move it, but still brings the bottom into view and reports that as an effect.
TEST_F(Keys, DownAtTheBottomScrollsToTheBottom)
{
    open(0x1000);
    core.moveCaretToAddress(0xFF5);
    core.setScrollPos(0, 0);
    core.takeEffects();
    core.keyDown(K(VK_DOWN));
    HexEffects fx = core.takeEffects();
    EXPECT_TRUE(fx.scrollToBottom);
    EXPECT_EQ(core.scrollY(), core.maxScrollY());
    EXPECT_EQ(core.caretAddress(), 0xFF5);
}

// The option is a global that the core consults when the key arrives, so it is set before
// keyDown().
TEST_F(Keys, ArrowAfterBlockClearsUnlessPersistent)
{
    for (int persistent : {0, 1}) {
        open(64);
        optPersistentBlock = persistent;
        core.blockStart = 2;
        core.blockEnd = 5;
        core.keyDown(K(VK_RIGHT));
        EXPECT_EQ(core.hasBlock(), persistent == 1);
    }
}

TEST_F(Keys, CtrlACtrlCKeepsTheBlockAndCopies)
{
    open(64);
    // Pressing Ctrl arrives as a key of its own and must not disturb the block.
    core.keyDown(C(VK_CONTROL));
    core.keyDown(C('A'));
    core.keyDown(C('C'));
    EXPECT_EQ(block(), cells(0, 63));
    // Ctrl+C only asks for the copy. Taking the effects here leaves the queue empty for the Paste
    // check.
    EXPECT_EQ(core.takeEffects().selfCommands, std::vector<int>{ID_COPY});
    core.keyDown(S(VK_INSERT));
    EXPECT_EQ(core.takeEffects().selfCommands, std::vector<int>{ID_PASTE});
}

TEST_F(Keys, AltTable)
{
    open(64);
    const std::pair<int, int> rows[] = {{VK_F(2), ID_INVERSE_DATA}, {VK_F(7), ID_FILL_LINE_TO_END},
                                       {VK_F(10), ID_INIT_BUFFERS}, {'B', ID_BLOCK_DIALOG},
                                       {'N', ID_TOGGLE_VIEW},      {'W', ID_CYCLE_WIDTH}};
    for (auto [vk, id] : rows) {
        // The return value of 1 means the key was found in the table; an unknown key such as Alt+Q
        // gives 0.
        EXPECT_EQ(core.onAltKey(vk), 1);
        EXPECT_EQ(core.takeEffects().selfCommands, std::vector<int>{id});
    }
    EXPECT_EQ(core.onAltKey('Q'), 0);
    int n = 0;
    // The table has no stored length: a row with command 0 ends it, and the walk depends on that
    // row.
    for (const AltKeyRow* r = core.getAltKeyTable(); r->command; ++r)
        ++n;
    EXPECT_EQ(n, 13);

    // The commands of Alt+W and Alt+M cycle the formats.
    const int widths[] = {2, 4, 1};
    for (int w : widths) {
        core.onAltKey('W');
        // Plays the part of the owner: without passing the queued ids back, the width would not
        // change.
        for (int id : core.takeEffects().selfCommands)
            core.coreCommand(id);
        EXPECT_EQ(core.getBytesPerCell(), w);
    }
    const int radices[] = {0, 1, 2};
    for (int r : radices) {
        core.onAltKey('M');
        for (int id : core.takeEffects().selfCommands)
            core.coreCommand(id);
        EXPECT_EQ(core.getRadix(), r);
    }
}

TEST_F(Mouse, ClicksPlaceTheCaret)
{
    open(256);
    struct Case { int x, y; int64_t cell; int digit; bool chars; };
    // Number cells start at x = 68 and are 24 pixels wide; characters start at 512 and are 8 wide.
    // So x = 600 is character (600 - 512) / 8 = 11, and a y below the data falls back to the last
    // line, 0xF0. The address column counts as the first cell of its line.
    const Case cases[] = {
        {68 + 16, 0, 0, 1, false},      // the blank after cell 0
        {10, 18 * 2 + 3, 32, 0, false}, // the address column
        {512 + 8 * 5, 18, 16 + 5, 1, true},
        {600, 18 * 40, 0xF0 + 11, 1, true},  // below the last line
    };
    for (const Case& c : cases) {
        core.mousePress({c.x, c.y});
        core.mouseRelease();
        EXPECT_EQ(core.caretCell, c.cell) << c.x;
        EXPECT_EQ(core.digitPos, c.digit) << c.x;
        EXPECT_EQ(core.isInCharColumn(), c.chars) << c.x;
    }
}

TEST_F(Mouse, ShiftClickAndDrags)
{
    open(256);
    core.mousePress({68 + 24 * 3, 2});
    core.mouseRelease();
    // The third field is Shift and the fourth, used in the moves below, is the held button. The
    // plain click before this one leaves the caret at cell 3, which becomes the fixed end of the
    // block.
    MouseInput shiftClick{68 + 24 * 6, 2, true};
    core.mousePress(shiftClick);
    EXPECT_EQ(block(), cells(3, 6));
    core.mouseRelease();

    // Under 6 px nothing happens; then the drag starts where the pointer is.
    core.mousePress({68 + 24 * 3 + 2, 2});
    // The pointer has moved 5 pixels from the press, which is too little; the next move makes it 7
    // and starts the block.
    core.mouseMove({68 + 24 * 3 + 7, 4, false, true});
    EXPECT_FALSE(core.hasBlock());
    core.mouseMove({68 + 24 * 3 + 9, 4, false, true});
    EXPECT_EQ(block(), cells(3, 3));
    core.mouseMove({68 + 24 * 9 + 20 + 2, 4, false, true});
    EXPECT_EQ(block(), cells(3, 9));
    EXPECT_EQ(core.caretCell, 9);
    core.mouseRelease();

    // R9: a first move far from the press starts at the pointer's cell.
    core.mousePress({68 + 2, 2});
    core.mouseMove({68 + 24 * 5 + 2, 2, false, true});
    // The pressed cell 0 is not part of the block, because the drag takes its start from the move
    // that crossed the limit.
    EXPECT_EQ(block(), cells(5, 5));
    core.mouseRelease();
}

TEST_F(Mouse, NoMouseSelection)
{
    open(256);
    // With the option set a drag is ignored as a whole: no block appears and the caret stays on
    // the pressed cell.
    DontUseMouseSel = 1;
    core.mousePress({68 + 2, 2});
    core.mouseMove({68 + 24 * 5 + 2, 2, false, true});
    EXPECT_FALSE(core.hasBlock());
    EXPECT_EQ(core.caretCell, 0);
}

TEST_F(Mouse, TimerBelowTheViewScrollsAndExtends)
{
    open(0x1000);
    core.mousePress({68 + 2, 2});
    // Two pixels above the lower edge of the 180-pixel view is already close enough to scroll.
    MouseInput below{68 + 2, 18 * 10 - 2, false, true};
    core.mouseMove(below);
    int64_t end = core.blockEnd;
    // One tick scrolls by one line of 18 pixels and moves the block's end down by the 16 cells of
    // that line.
    core.timerTick(below);
    EXPECT_EQ(core.scrollY(), 18);
    EXPECT_EQ(core.blockEnd, end + 16);
    core.mouseRelease();
    // The same position after the release does nothing: scrolling depends on a drag in progress,
    // not on the button field, which is still set here.
    core.timerTick(below);
    EXPECT_EQ(core.scrollY(), 18);
}

// With no bytes there is no cell under the pointer. Click and digit must both leave the caret at 0
// and not touch the exchanger.
TEST_F(Mouse, EmptyViewKeepsTheCaretOnCellZero)
{
    open(0);
    core.mousePress({300, 100});
    core.keyDown(K('5'));
    EXPECT_EQ(core.caretCell, 0);
    EXPECT_EQ(core.digitPos, 0);
    EXPECT_TRUE(ex.reads.empty());
    EXPECT_TRUE(ex.writes.empty());
}
