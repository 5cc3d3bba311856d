/*
 * Checks the fuse editor for PLD devices: which editor a device class gets, and how typing,
 * copying, line layout and menus behave when a cell is a single fuse. Most tests set up a map with
 * pld(count, row), open an editor on exchanger 2, and then compare the global fuse map or the
 * rendered runs. The fuse map is shared state, so an editor's work is checked through getFuse
 * rather than through the editor itself.
 */
#include <gtest/gtest.h>

#include "buffers/data_exch.h"
#include "editors/editor_kind.h"
#include "editors/hex_commands.h"
#include "editors/hex_menu.h"
#include "editors/jedec_core.h"
#include "fuse_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class JedecEditor : public FuseEditorTest {};

TEST(ViewFactory, EditorByClassAndSetting)
{
    struct Case {
        uint32_t devClass;
        EditorKind off, on;  // UseJedecEditor 0 and 1
    };
    // The setting matters for class 8 alone, which changes from Plm to Jedec; the other classes
    // listed give the same editor either way.
    const Case cases[] = {
        {0, EditorKind::Hex, EditorKind::Hex},   {2, EditorKind::Hex, EditorKind::Hex},
        {6, EditorKind::Hex, EditorKind::Hex},   {7, EditorKind::Hex, EditorKind::Hex},
        {8, EditorKind::Plm, EditorKind::Jedec}, {9, EditorKind::Jedec, EditorKind::Jedec},
        {10, EditorKind::Jedec, EditorKind::Jedec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devClass);
        EXPECT_EQ(selectEditorKind(c.devClass, 0), c.off);
        EXPECT_EQ(selectEditorKind(c.devClass, 1), c.on);
    }
}

// Reads n fuses of the current map as text, lowest fuse number first, so a range can be compared
// with a pattern in one check.
std::string fuses(uint32_t from, uint32_t n)
{
    std::string out;
    for (uint32_t f = from; f < from + n; ++f)
        out += getFuse(f) ? '1' : '0';
    return out;
}

TEST_F(JedecEditor, OnlyZeroAndOneAreTyped)
{
    pld(100, 20);
    JedecEditorCore ed;
    open(ed, getExch(2));
    for (int vk : std::initializer_list<int>{'2', 'X', 'A', VK_OEM_PERIOD}) {
        ed.keyDown(K(vk));
        EXPECT_FALSE(ed.takeEffects().modified) << vk;
    }
    EXPECT_EQ(fuses(0, 4), "0000");
    ed.keyDown(K('1'));
    EXPECT_TRUE(ed.takeEffects().modified);
    ed.keyDown(S('1'));
    // The ways of typing 1 all count alike. With the final 0, five accepted keys move the caret
    // from fuse 0 to fuse 5, and the sixth fuse keeps its 0.
    ed.keyDown(K(VK_NUMPAD0 + 1));
    KeyInput capsOne{'1'};
    capsOne.caps = true;
    ed.keyDown(capsOne);
    ed.keyDown(K('0'));
    EXPECT_EQ(fuses(0, 6), "111100");
    EXPECT_EQ(ed.getCaretCell(), 5);
}

TEST_F(JedecEditor, CopyAndPasteOfFuses)
{
    TempDir dir;
    ScopedChdir cd(dir.path());
    pld(100, 20);
    const std::string pattern = "1101001011";
    for (uint32_t k = 0; k < pattern.size(); ++k)
        setFuse(pattern[k] - '0', 50 + k);
    JedecEditorCore ed;
    open(ed, getExch(2));

    // A second editor that has copied nothing shows that copied fuses live in the editor that
    // copied them: loading the transfer file here must not change the map.
    JedecEditorCore fresh;
    open(fresh, getExch(2));
    fresh.caretCell = 0;
    fresh.loadFile(getClipboardFileName(), 0);
    EXPECT_EQ(fuses(0, 10), "0000000000") << "a new editor holds nothing";

    dir.write(getClipboardFileName(), "stale hex bytes");
    ed.blockStart = 50;
    ed.blockEnd = 59;
    ASSERT_EQ(ed.copyToTransferFile(getClipboardFileName()), 0);
    EXPECT_EQ(readFileBytes(dir.file(getClipboardFileName())), "") << "the transfer file is emptied";
    EXPECT_EQ(ed.copyStore().count(), 10u);

    // The block is cleared so that the caret alone says where the paste goes.
    ed.blockStart = ed.blockEnd = -1;
    ed.caretCell = 0;
    ASSERT_EQ(ed.pasteFromPayload(getClipboardFileName()), 0);
    EXPECT_EQ(fuses(0, 10), pattern);

    // Only four of the ten copied fuses fit below the count of 100. Fuse 96 is bit 0 of byte 12,
    // so the pattern 1101 gives 1 + 2 + 8 = 0x0B, and bits 4 to 7 must stay 0.
    ed.caretCell = 96;
    ed.pasteFromPayload(getClipboardFileName());
    EXPECT_EQ(fuses(96, 4), pattern.substr(0, 4));
    EXPECT_EQ(devCtx().fuseMap[12], 0x0B) << "fuses 96-99 only, nothing at or past the count";
}

TEST_F(JedecEditor, LinesOfFortyFuses)
{
    pld(100, 20);
    setFuse(1, 41);
    JedecEditorCore ed;
    open(ed, getExch(2));
    // A line holds two fuse rows, 2 * 20 = 40 cells, so 100 fuses make two full lines and one of
    // 20. Addresses are decimal fuse numbers.
    EXPECT_EQ(ed.cellsPerLine, 40);
    EXPECT_EQ(ed.totalLines(), 3);
    HexLine l0 = ed.renderLine(0), l1 = ed.renderLine(1), l2 = ed.renderLine(2);
    EXPECT_EQ(l0.address.text, "000000");
    EXPECT_EQ(l1.address.text, "000040");
    ASSERT_EQ(l1.runs.size(), 40u);
    EXPECT_EQ(l1.runs[1].text, "1");
    EXPECT_EQ(l1.runs[20].x - l1.runs[19].x, 8 + 10) << "the middle gap";
    EXPECT_EQ(l2.runs.size(), 20u) << "the last line ends at the fuse count";

    ed.blockStart = 40;
    ed.blockEnd = 41;
    l1 = ed.renderLine(1);
    EXPECT_EQ(l1.runs[1].style, STYLE_SELECTION);
    EXPECT_TRUE(l1.runs[1].bar);
    EXPECT_EQ(l1.runs[2].style, STYLE_DATA);
}

TEST_F(JedecEditor, FuseRowZeroReadsAsTwenty)
{
    pld(100, 0);
    JedecEditorCore ed;
    open(ed, getExch(2));
    EXPECT_EQ(ed.cellsPerLine, 40);
    EXPECT_EQ(ed.totalLines(), 3);
    ed.keyDown(K(VK_DOWN));
    EXPECT_EQ(ed.getCaretCell(), 40);
    EXPECT_EQ(ed.renderLine(2).runs.size(), 20u);
}

TEST_F(JedecEditor, FormatsSendNoViewWidths)
{
    pld(100, 16);
    JedecEditorCore ed;
    open(ed, getExch(2));
    ed.resetFormats();
    ed.refresh(-1);
    for (int id : ed.takeEffects().sendCommands)
        EXPECT_NE(id, ID_SET_VIEW_WIDTHS);
    EXPECT_EQ(ed.cellsPerLine, 32);
    EXPECT_EQ(ed.getDigitsPerCell(), 1);
    EXPECT_EQ(ed.cellFormat, "%d");
}

std::vector<std::string> texts(const CPtrMenu& menu)
{
    std::vector<std::string> out;
    for (const CPtrMenuItem& item : menu.items)
        out.push_back(item.separator ? "-" : item.text);
    return out;
}

// Returns the first submenu with this exact text, or null if there is none. The menu keeps
// ownership, so the result is valid only while the menu lives.
const CPtrMenu* popup(const CPtrMenu& menu, const std::string& text)
{
    for (const CPtrMenuItem& item : menu.items)
        if (item.popup && item.text == text)
            return item.popup.get();
    return nullptr;
}

TEST_F(JedecEditor, ContextMenu)
{
    pld(100, 20);
    JedecEditorCore ed;
    open(ed, getExch(2));
    ed.blockStart = 3;
    ed.blockEnd = 9;
    auto menu = ed.buildContextMenu(false);
    EXPECT_EQ(popup(*menu, "Format"), nullptr);
    const CPtrMenu* tools = popup(*menu, "Tools");
    ASSERT_NE(tools, nullptr);
    for (const std::string& t : texts(*tools))
        EXPECT_EQ(t.find("Inverse addresses"), std::string::npos);
    const CPtrMenu* block = popup(*menu, "Block");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(texts(*block), (std::vector<std::string>{"Fill block", "Invert data"}));
}

} // namespace
