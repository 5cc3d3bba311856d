/*
 * Checks the table editor for class 8 devices, where each of 48 lines has 32 input columns, used
 * in pairs as 16 terms, and 8 output columns. A term is stored as one fuse in plane A and one in
 * plane B, an output as a single fuse, and the polarity letters use the eight fuses after the
 * table. The tests place the caret, send a key, click or command, and compare the shown symbol
 * with the fuses or with the table rows behind them. Effects such as the modified flag build up
 * until takeEffects is called, so some tests drain them before the key they are about.
 */
#include <gtest/gtest.h>

#include <map>

#include "editors/hex_menu.h"
#include "editors/plm_core.h"
#include "fuse_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class PlmTest : public FuseEditorTest {
protected:
    // The base set-up runs first and the table is prepared before the editor opens on it. The null
    // exchanger is deliberate: this editor works on one of its own.
    void SetUp() override
    {
        FuseEditorTest::SetUp();
        plm();
        open(ed, nullptr);
    }
    void at(int line, int column) { ed.caretCell = 40 * line + column; ed.digitPos = 0; }
    int column() const { return static_cast<int>(ed.getCaretCell() % 40); }
    int line() const { return static_cast<int>(ed.getCaretCell() / 40); }
    // The symbol painted at a display column of line 0.
    char symbol(int c) { std::string t = ed.lineText(0) + std::string(50, ' '); return t[plmColumnChar(c)]; }

    PlmEditorCore ed;
};
class PlmColumns : public PlmTest {};
class PlmEditor : public PlmTest {};

TEST_F(PlmColumns, EveryLineFuseHasOneColumnAndPlane)
{
    // Counts how often each fuse number is produced. Each line gives 16 * 2 + 8 = 40 numbers, so
    // 48 lines must give 1920 distinct ones. With the range 0 to 1919 and a count of one each, no
    // two columns share a fuse and none is left out.
    std::map<uint32_t, int> hits;
    for (int l = 0; l < 48; ++l) {
        for (int c = 0; c < 32; c += 2) {
            ++hits[plmPlaneBFuse(l, c)];
            ++hits[plmPlaneAFuse(l, c)];
        }
        for (int c = 32; c < 40; ++c)
            ++hits[plmOutputFuse(l, c)];
    }
    ASSERT_EQ(hits.size(), 1920u);
    EXPECT_EQ(hits.begin()->first, 0u);
    EXPECT_EQ(hits.rbegin()->first, 1919u);
    for (const auto& [fuse, n] : hits)
        ASSERT_EQ(n, 1) << fuse;
}

// What a key writes is what the column shows, and it is the term of the
// table's rows the column names.
TEST_F(PlmColumns, TypedTermIsShownAndStoredAtItsColumn)
{
    for (int l = 0; l < 48; ++l) {
        for (int c = 0; c < 40; c += c < 32 ? 2 : 1) {
            SCOPED_TRACE(testing::Message() << "line " << l << " column " << c);
            // The table is emptied for each column, so that whatever is shown or stored afterwards
            // comes from this one key.
            plmClear();
            at(l, c);
            ed.enterChar(c < 32 ? 'H' : static_cast<char>(VK_OEM_PERIOD));
            std::string text = ed.lineText(l) + std::string(50, ' ');
            for (int k = 0; k < 40; k += k < 32 ? 2 : 1) {
                // In an empty table the inputs show a dot and the outputs show A. The typed column
                // must therefore be the only one that differs, with H for an input or a dot for an
                // output.
                char want = k == c ? (c < 32 ? 'H' : '.') : (k < 32 ? '.' : 'A');
                ASSERT_EQ(text[plmColumnChar(k)], want) << "shown at column " << k;
            }
            if (c < 32) {
                // Rows 0 to 47 hold the plane that H sets, rows from 256 the other input plane and
                // rows from 512 the outputs. One typed term must set one bit in its own row and
                // leave the other two rows at 0.
                EXPECT_EQ(plmGetRow(l), 1u << plmInputBit(c));
                EXPECT_EQ(plmGetRow(256 + l), 0u);
                EXPECT_EQ(plmGetRow(512 + l), 0u);
            } else {
                EXPECT_EQ(plmGetRow(512 + l), 1u << plmOutputBit(c));
                EXPECT_EQ(plmGetRow(l) | plmGetRow(256 + l), 0u);
            }
        }
    }
}

TEST_F(PlmEditor, InputAndOutputKeys)
{
    struct Case {
        int vk;
        int planeA, planeB;
        char shown;
    };
    // H sets plane A, L sets plane B, the minus keys set both and the period keys set neither. The
    // cases reuse column 4, so each key must also clear what the previous one left there.
    const Case inputs[] = {
        {'H', 1, 0, 'H'}, {'L', 0, 1, 'L'}, {VK_OEM_MINUS, 1, 1, '-'}, {VK_SUBTRACT, 1, 1, '-'},
        {VK_OEM_PERIOD, 0, 0, '.'}, {VK_DECIMAL, 0, 0, '.'},
    };
    for (const Case& c : inputs) {
        SCOPED_TRACE(c.vk);
        at(0, 4);
        ed.keyDown(K(c.vk));
        EXPECT_TRUE(ed.takeEffects().modified);
        EXPECT_EQ(getFuse(plmPlaneAFuse(0, 4)) != 0, c.planeA != 0);
        EXPECT_EQ(getFuse(plmPlaneBFuse(0, 4)) != 0, c.planeB != 0);
        EXPECT_EQ(symbol(4), c.shown);
        // An accepted key moves on by a whole term, from column 4 to 6.
        EXPECT_EQ(column(), 6);
    }
    // Keys that belong to the inputs, or to neither part, must leave an output unchanged and the
    // caret where it is.
    for (int vk : std::initializer_list<int>{'H', 'L', VK_OEM_MINUS, '1'}) {
        at(0, 33);
        ed.keyDown(K(vk));
        EXPECT_FALSE(ed.takeEffects().modified) << vk;
        EXPECT_EQ(column(), 33);
    }
    at(0, 33);
    ed.keyDown(K(VK_OEM_PERIOD));
    EXPECT_EQ(symbol(33), '.');
    // The caret has to be put back, because the accepted period moved it on. A is the cleared
    // state of an output fuse.
    at(0, 33);
    ed.keyDown(K('A'));
    EXPECT_EQ(symbol(33), 'A');
    EXPECT_EQ(getFuse(plmOutputFuse(0, 33)), 0);
    at(0, 4);
    // Drops the modified flag left by the output keys, which would otherwise make the rejected key
    // look accepted.
    ed.takeEffects();
    ed.keyDown(K('A'));
    EXPECT_FALSE(ed.takeEffects().modified) << "A is an output key";
}

TEST_F(PlmEditor, CaretSteps)
{
    struct Case {
        const char* name;
        int line, column;
        KeyInput key;
        int toLine, toColumn;
    };
    const Case cases[] = {
        {"Right over a term", 0, 4, K(VK_RIGHT), 0, 6},
        {"Right into the outputs", 0, 30, K(VK_RIGHT), 0, 32},
        {"Left out of the outputs", 0, 32, K(VK_LEFT), 0, 30},
        {"Left within the outputs", 0, 34, K(VK_LEFT), 0, 33},
        {"Right at a line's end", 0, 39, K(VK_RIGHT), 1, 0},
        {"Left at a line's start", 1, 0, K(VK_LEFT), 0, 38},
        {"Down on the last line", 47, 6, K(VK_DOWN), 47, 6},
        {"Up from line 0 in the inputs", 0, 6, K(VK_UP), 0, 6},
        {"Enter at column 0", 5, 0, K(VK_RETURN), 5, 39},
        {"Enter elsewhere", 5, 39, K(VK_RETURN), 5, 0},
        {"Home", 5, 36, K(VK_HOME), 5, 0},
        {"End", 5, 6, K(VK_END), 5, 39},
        {"Space over a term", 5, 6, K(VK_SPACE), 5, 8},
        {"Space into the outputs", 5, 30, K(VK_SPACE), 5, 32},
        {"Space over an output", 5, 33, K(VK_SPACE), 5, 34},
        {"Ctrl+Home keeps the column", 5, 8, C(VK_HOME), 0, 8},
        {"Ctrl+End keeps the column", 5, 8, C(VK_END), 47, 8},
        {"Tab does nothing", 5, 8, K(VK_TAB), 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at(c.line, c.column);
        ed.keyDown(c.key);
        EXPECT_EQ(line(), c.toLine);
        EXPECT_EQ(column(), c.toColumn);
    }
    at(47, 6);
    ed.takeEffects();
    ed.keyDown(K(VK_DOWN));
    EXPECT_TRUE(ed.takeEffects().scrollToBottom) << "the end flag";
}

TEST_F(PlmEditor, ClicksLandOnSymbols)
{
    const int64_t x0 = ed.dataOrigin.x, w = 8;
    struct Case {
        int64_t x;
        int column;
    };
    // Either character of a term selects its first column, so character 31 gives column 30. The
    // outputs are spaced out: characters 32 to 34 give column 32, character 36 gives 33 and 48
    // gives 39. Points outside the table clamp to column 0 or 39.
    const Case cases[] = {
        {x0 - 5, 0}, {x0 + 1 * w, 0}, {x0 + 31 * w, 30}, {x0 + 32 * w, 32}, {x0 + 33 * w, 32},
        {x0 + 34 * w, 32}, {x0 + 36 * w, 33}, {x0 + 48 * w, 39}, {x0 + 49 * w, 39}, {x0 + 80 * w, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x - x0);
        // The start value 7 proves that pointToCell writes the digit, which must be 0 because a
        // symbol has no separate digits.
        int digit = 7;
        EXPECT_EQ(ed.pointToCell(c.x, digit), c.column);
        EXPECT_EQ(digit, 0);
        ed.mousePress({static_cast<int>(c.x), 18 * 2 + 3});
        EXPECT_EQ(ed.getCaretCell(), 80 + c.column);
        EXPECT_EQ(ed.caretPoint().x, x0 + w * plmColumnChar(c.column)) << "the caret stands on the symbol";
    }
}

TEST_F(PlmEditor, UpIntoThePolarity)
{
    at(0, 35);
    ed.keyDown(K(VK_UP));
    // The request is the output number, 35 - 32 = 3. Taking it resets it to -1, so one key press
    // moves the focus once.
    EXPECT_EQ(ed.takePolarityRequest(), 3);
    EXPECT_EQ(ed.takePolarityRequest(), -1);
    EXPECT_EQ(ed.getCaretCell(), 35);
    at(1, 35);
    ed.keyDown(K(VK_UP));
    EXPECT_EQ(ed.takePolarityRequest(), -1);
    EXPECT_EQ(ed.getCaretCell(), 35);
}

TEST_F(PlmEditor, LineCommands)
{
    const AltKeyRow* t = ed.getAltKeyTable();
    std::vector<std::pair<unsigned, unsigned>> rows;
    // The table ends at a row with command 0, and t is left pointing there for the check of its
    // key below.
    for (; t->command; ++t)
        rows.emplace_back(t->command, t->vk);
    EXPECT_EQ(rows, (std::vector<std::pair<unsigned, unsigned>>{{32891, VK_F(2)}, {32892, VK_F(3)},
                                                               {32893, VK_F(6)}, {32894, VK_F(7)},
                                                               {32895, VK_F(8)}, {32896, VK_F(9)},
                                                               {32897, VK_F(10)}}));
    EXPECT_EQ(t->vk, 0u);
    // The Alt key only queues its command; the line command itself is run separately through
    // lineCommand.
    ed.onAltKey(VK_F(6));
    EXPECT_EQ(ed.takeEffects().selfCommands, std::vector<int>{32893});

    // restore before any store gives an empty line
    plmSetRow(4, 0xFFFF);
    at(4, 0);
    EXPECT_TRUE(ed.lineCommand(32896));
    EXPECT_EQ(plmGetRow(4), 0u);
    EXPECT_TRUE(ed.takeEffects().modified);

    // A swap with no neighbouring line still returns true, since the command is recognised, but
    // the caret stays put. False is kept for numbers outside the set, such as 32890.
    plmSetRow(0, 0x8000);
    at(0, 6);
    EXPECT_TRUE(ed.lineCommand(32893));
    EXPECT_FALSE(ed.takeEffects().modified) << "no line above line 0";
    EXPECT_EQ(ed.getCaretCell(), 6);
    at(47, 6);
    EXPECT_TRUE(ed.lineCommand(32894));
    EXPECT_EQ(ed.getCaretCell(), 47 * 40 + 6);

    plmSetRow(3, 0x0003);
    at(3, 10);
    ed.lineCommand(32893);
    EXPECT_EQ(plmGetRow(2), 0x0003u);
    EXPECT_EQ(ed.getCaretCell(), 2 * 40 + 10);
    ed.lineCommand(32894);
    EXPECT_EQ(plmGetRow(3), 0x0003u);
    EXPECT_EQ(ed.getCaretCell(), 3 * 40 + 10);

    for (int id = 32891; id <= 32897; ++id) {
        at(5, 0);
        ed.takeEffects();
        EXPECT_TRUE(ed.lineCommand(id));
        HexEffects e = ed.takeEffects();
        EXPECT_TRUE(e.modified) << id;
        EXPECT_TRUE(e.repaintAll) << id;
    }
    plmSetRow(0, 0x8000);
    ed.lineCommand(32897);
    EXPECT_EQ(plmGetRow(0), 0u) << "clear table";
    EXPECT_FALSE(ed.lineCommand(32890));
}

TEST_F(PlmEditor, AddressesAndFuseRowZero)
{
    EXPECT_EQ(ed.renderLine(0).address.text, "00");
    EXPECT_EQ(ed.renderLine(47).address.text, "47");
    EXPECT_EQ(ed.totalLines(), 48);
    // Row numbers are left blank when the device has no fuse row length.
    devCtx().fuseRow = 0;
    EXPECT_EQ(ed.renderLine(7).address.text, "");
}

TEST_F(PlmEditor, CtrlAMarksAllAndMouseAndShiftMarkNothing)
{
    at(0, 4);
    ed.keyDown(S(VK_RIGHT));
    ed.keyDown(S(VK_DOWN));
    EXPECT_FALSE(ed.hasBlock());
    ed.mousePress({40, 5});
    ed.mouseMove({400, 60, false, true});
    ed.mouseMove({600, 90, false, true});
    ed.mouseRelease();
    EXPECT_FALSE(ed.hasBlock());
    ed.mousePress({40, 5, true, true});
    EXPECT_FALSE(ed.hasBlock());

    ed.keyDown(C('A'));
    auto r = ed.blockBytes();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 0);
    EXPECT_EQ(r->last, 1919);
    for (int l : {0, 47}) {
        HexLine line = ed.renderLine(l);
        // A line renders as 16 term runs and 8 output runs, and each must be marked on the first
        // line as well as on the last.
        ASSERT_EQ(line.runs.size(), 24u);
        for (const HexRun& run : line.runs) {
            EXPECT_EQ(run.style, STYLE_SELECTION);
            EXPECT_TRUE(run.bar);
        }
    }
}

TEST_F(PlmEditor, CopyKeepsFusesAndEmptiesTheTransferFile)
{
    TempDir dir;
    ScopedChdir cd(dir.path());
    dir.write(getClipboardFileName(), "old");
    plmSetRow(0, 0xA5A5);
    ed.keyDown(C('A'));
    ASSERT_EQ(ed.copyToTransferFile(getClipboardFileName()), 0);
    EXPECT_EQ(readFileBytes(dir.file(getClipboardFileName())), "");
    // With the table cleared and the transfer file empty, the row can only come back from the
    // fuses the editor kept.
    plmClear();
    ed.caretCell = 0;
    ed.pasteFromPayload(getClipboardFileName());
    EXPECT_EQ(plmGetRow(0), 0xA5A5u);
}

TEST_F(PlmEditor, MenuTexts)
{
    auto menu = ed.buildContextMenu(true);
    std::vector<std::string> texts;
    for (const CPtrMenuItem& item : menu->items)
        texts.push_back(std::to_string(item.id) + " " + item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "32891 Insert line\tAlt F2", "32892 Delete line\tAlt F3", "32893 Swap line up\tAlt F6",
                         "32894 Swap line down\tAlt F7", "32895 Store line\tAlt F8", "32896 Restore line\tAlt F9",
                         "32897 Clear table\tAlt F10"}));
}

TEST_F(PlmEditor, OwnExchangerAndGeometry)
{
    EXPECT_EQ(ed.dataExch(), &ed.ownExch());
    // Handing over another exchanger must have no effect, or the editor would leave its table of
    // 48 * 40 = 1920 fuses.
    ed.setDataExch(getExch(2));
    EXPECT_EQ(ed.dataExch(), &ed.ownExch());
    EXPECT_EQ(ed.size(), 1920);
    EXPECT_EQ(ed.lineWidth(), ed.dataOrigin.x + 10 + 50 * 8);
    EXPECT_EQ(ed.dataOrigin.x, 10 + 16);
}

class PolarityEdit : public PlmTest {};

TEST_F(PolarityEdit, LettersKeysAndClicks)
{
    PolarityEditCore pol(&ed.ownExch());
    EXPECT_EQ(pol.first, 1920u);
    // A fuse at 0 reads as H and a fuse at 1 as L, so an empty table starts with all H.
    EXPECT_EQ(pol.text(), "H H H H H H H H");
    for (int i = 0; i < 8; ++i) {
        PolarityEditCore::Result r = pol.keyDown('L');
        EXPECT_TRUE(r.modified);
        EXPECT_TRUE(r.repaint);
    }
    EXPECT_EQ(pol.text(), "L L L L L L L L");
    // The eighth letter is stored but the position stops at 7, so typing on would overwrite the
    // last letter.
    EXPECT_EQ(pol.position, 7);
    EXPECT_EQ(plmGetRow(1024), 0xFFu) << "fuses 1920-1927 are written";
    pol.position = 0;
    pol.keyDown('H');
    EXPECT_EQ(plmGetRow(1024), 0x7Fu) << "position 0 is bit 7";
    EXPECT_EQ(pol.text(), "H L L L L L L L");

    struct Case {
        int from, vk, to;
    };
    // Enter toggles between the ends as it does in the table, and the arrows stop at 0 and 7
    // instead of wrapping.
    const Case keys[] = {{3, VK_LEFT, 2},  {0, VK_LEFT, 0},   {3, VK_BACK, 2},   {3, VK_RIGHT, 4},
                         {7, VK_RIGHT, 7}, {0, VK_RETURN, 7}, {4, VK_RETURN, 0}, {7, 'L', 7}};
    for (const Case& c : keys) {
        pol.position = c.from;
        pol.keyDown(c.vk);
        EXPECT_EQ(pol.position, c.to) << c.from << " " << c.vk;
    }
    PolarityEditCore::Result down = pol.keyDown(VK_DOWN);
    EXPECT_TRUE(down.focusEditor);
    EXPECT_FALSE(down.modified);
    // A letter and its blank take 16 pixels, so x = 83 falls in position 5, which starts at 80. A
    // click far to the right clamps to the last letter.
    pol.click(5 * 16 + 3, 8);
    EXPECT_EQ(pol.position, 5);
    EXPECT_EQ(pol.caretX(8), 80);
    pol.click(999, 8);
    EXPECT_EQ(pol.position, 7);
}

} // namespace
