/*
 * Drives the hex editor core by its commands and checks three traces: the bytes in the buffer, the
 * exchanger's read and write logs, and the effects queued in the core. A test opens a buffer,
 * places the caret or a block by setting the core's public fields, runs a command and then looks
 * at those traces. Taking the effects also empties them, so a test drains them first when an
 * earlier step may have left some. Search results are heard as recorded tones, and message boxes
 * are caught through hooks(). The menu and print tests read the same core state, with the device
 * class in devCtx() deciding what is offered or printed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/hooks.h"
#include "common/lang.h"
#include "editors/hex_commands.h"
#include "editors/hex_format.h"
#include "editors/hex_menu.h"
#include "hex_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_recorder.h"

namespace {
// Only the first recorded tone is compared with these pairs, so a command may sound further tones
// without failing a test.
constexpr std::pair<int, int> kOk{500, 100};
constexpr std::pair<int, int> kError{400, 100};
} // namespace

// The three fills differ in where they stop: the end of the buffer, the end of the caret's line,
// or the end of the block. The unit is the current cell, so addresses are cell numbers times the
// cell width.
TEST_F(Commands, FillsMarkModified)
{
    open(64);
    core.coreCommand(ID_SHORT);
    core.caretCell = 30;
    // Drained here so that the modified flag checked next can only come from the fill.
    core.takeEffects();
    core.fillToEnd(0xBEEF);
    EXPECT_TRUE(core.takeEffects().modified);
    EXPECT_EQ(ex.bytes[59], 0x00);
    // Short cell 30 starts at byte 60, so two cells are left in 64 bytes. 0xBEEF is stored low
    // byte first, as EF BE, and byte 59 keeps its zero.
    for (uint32_t a = 60; a < 64; a += 2) {
        EXPECT_EQ(ex.bytes[a], 0xEF);
        EXPECT_EQ(ex.bytes[a + 1], 0xBE);
    }
    ex.writes.clear();
    core.caretCell = 5;
    core.fillLineToEnd(0x1111);
    EXPECT_TRUE(core.takeEffects().modified);
    // A line has 16 bytes, thus 8 short cells. Starting at cell 5 gives writes at bytes 10, 12 and
    // 14.
    EXPECT_EQ(ex.writes.size(), 3u);  // cells 5, 6 and 7 of line 0
    EXPECT_EQ(ex.writes.front(), (StrictExch::Write{10, 0x1111, 2}));

    ex.writes.clear();
    // The block is set backwards on purpose: its start may lie after its end, as when it is drawn
    // upwards. The fill must order the two, giving cells 8 and 9 at bytes 16 and 18.
    core.blockStart = 9;
    core.blockEnd = 8;
    core.fillBlock(0x2222);
    EXPECT_TRUE(core.takeEffects().modified);
    EXPECT_EQ(ex.writes, (std::vector<StrictExch::Write>{{16, 0x2222, 2}, {18, 0x2222, 2}}));

    open(64);
    core.coreCommand(ID_BYTE);
    // In the character column the fill value is a character and goes out as writes of one byte
    // each.
    core.inCharColumn = 1;
    core.caretCell = 62;
    ex.writes.clear();
    core.fillToEnd('x');
    EXPECT_EQ(ex.writes, (std::vector<StrictExch::Write>{{62, 'x', 1}, {63, 'x', 1}}));
}

// After ramp() each byte equals its address, so an inverted byte is easy to tell from its
// neighbours. The ramp is laid again before each step because the inversions change the bytes in
// place.
TEST_F(Commands, Inverts)
{
    open(40);
    ramp();
    core.coreCommand(ID_INVERSE_DATA);
    EXPECT_EQ(ex.bytes[0], 0xFF);
    EXPECT_EQ(ex.bytes[39], static_cast<uint8_t>(~39));
    EXPECT_TRUE(core.takeEffects().modified);
    ramp();
    // Cell 0x22 lies on the line that starts at 0x20. The buffer has 40 bytes, so this last line
    // ends at 0x27 and the inversion has to stop there.
    core.caretCell = 0x22;
    core.coreCommand(ID_INVERSE_LINE);
    EXPECT_EQ(ex.bytes[0x1F], 0x1F);
    EXPECT_EQ(ex.bytes[0x20], static_cast<uint8_t>(~0x20));
    EXPECT_EQ(ex.bytes[0x27], static_cast<uint8_t>(~0x27));
    ramp();
    core.blockStart = 3;
    core.blockEnd = 4;
    core.coreCommand(ID_INVERT_BLOCK);
    EXPECT_EQ(ex.bytes[2], 2);
    EXPECT_EQ(ex.bytes[3], static_cast<uint8_t>(~3));
    EXPECT_EQ(ex.bytes[5], 5);
    // The address inversion is handed to the exchanger's mirror(). StrictExch only counts that
    // call, so the bytes stay put and the counter is the evidence.
    core.coreCommand(ID_INVERSE_ADDRESSES);
    EXPECT_EQ(ex.mirrors, 1);
    EXPECT_TRUE(core.takeEffects().modified);
}

// Uses the real main buffer exchanger instead of StrictExch, to see what mirroring does to device
// memory. 4096 is a power of two and is accepted; 3072 is not, and must leave the buffer alone and
// sound the error tone.
TEST_F(Commands, MirrorOfTheMainBuffer)
{
    ToneRecorder tones;
    DeviceContext& d = devCtx();
    for (uint32_t n : {4096u, 3072u}) {
        d.devSize = n;
        // The size has to be set before the buffer is reallocated, and the core is attached only
        // after that.
        d.reallocMainBuf();
        for (uint32_t i = 0; i < n; ++i)
            d.mainBuf[i] = static_cast<uint8_t>(i);
        tones.clear();
        core.attach(getExch(0), &styles, &measurer);
        core.coreCommand(ID_INVERSE_ADDRESSES);
        if (n == 4096) {
            // The last address, 4095, holds 0xFF in the ramp, and mirroring brings that byte to
            // address 0. With 3072 bytes the last one is 0xFF too, so an unwanted mirror would
            // show there as well.
            EXPECT_EQ(d.mainBuf[0], 0xFF);
            EXPECT_TRUE(tones.tones().empty());
        } else {
            EXPECT_EQ(d.mainBuf[0], 0);
            ASSERT_FALSE(tones.tones().empty());
            EXPECT_EQ(tones.tones().front(), kError);
        }
    }
}

// Sum commands compute nothing here: they queue requests, in order, for whoever takes the effects.
// The range in a request ends one past its last byte.
TEST_F(Commands, SumsAreEndExclusive)
{
    open(64);
    core.blockStart = 4;
    core.blockEnd = 2;
    // Switching to short cells halves the block: byte cells 2 to 4 become short cells 1 to 2.
    // Those cover bytes 2 to 5, hence the 2 and 6 in the requests.
    core.coreCommand(ID_SHORT);
    core.takeEffects();
    for (int id : {ID_BLOCK_SUM, ID_BLOCK_CRC, ID_BUFFER_SUM, ID_BUFFER_CRC})
        core.coreCommand(id);
    EXPECT_EQ(core.takeEffects().sums, (std::vector<SumRequest>{{false, "Check summ :", 2, 6},
                                                              {true, "CRC32 :", 2, 6},
                                                              {false, "Check summ :", 0, 64},
                                                              {true, "CRC32 :", 0, 64}}));
}

// A match in the very last two bytes must be found without reading past the buffer, as StrictExch
// fails the test on a read that starts outside it.
TEST_F(Commands, Find)
{
    ToneRecorder tones;
    open(64);
    ex.bytes[62] = 0x55;
    ex.bytes[63] = 0xAA;
    EXPECT_TRUE(core.findPattern(0, {0x55, 0xAA}));
    EXPECT_EQ(core.caretAddress(), 62);
    EXPECT_EQ(tones.tones().front(), kOk);

    tones.clear();
    // The search goes on behind the caret and does not wrap round. The only match is the one under
    // the caret, so it fails with the error tone.
    EXPECT_FALSE(core.findNext());
    EXPECT_EQ(tones.tones().front(), kError);

    ex.bytes[10] = 0x55;
    ex.bytes[11] = 0xAA;
    core.moveCaretToAddress(10);
    // The pattern of the last search is used again. The match at 10, where the caret stands, is
    // skipped in favour of the one at 62.
    EXPECT_TRUE(core.findNext());
    EXPECT_EQ(core.caretAddress(), 62);

    // An empty pattern and one of 65 bytes, longer than the 64-byte buffer, are turned down before
    // any byte is read.
    for (const std::vector<uint8_t>& p : {std::vector<uint8_t>{}, std::vector<uint8_t>(65, 0)}) {
        tones.clear();
        ex.reads.clear();
        EXPECT_FALSE(core.findPattern(0, p));
        EXPECT_EQ(tones.tones().front(), kError);
        EXPECT_TRUE(ex.reads.empty());
    }
}

// Entered addresses are display addresses, so the display base is taken off before they become
// buffer positions. Running with bases 0 and 0x2000 shows that both give the same caret and block.
TEST_F(Commands, GotoAndSelectRange)
{
    for (uint32_t base : {0u, 0x2000u}) {
        SCOPED_TRACE(base);
        open(0x100);
        ex.display = base;
        core.moveCaretToAddress(0x40);
        core.gotoAddress(-1);  // nothing entered
        EXPECT_EQ(core.caretAddress(), 0x40);
        core.gotoAddress(base + 0x13);
        EXPECT_EQ(core.caretAddress(), 0x13);
        if (base) {
            // An address below the base has no place in the buffer, so the caret stays where the
            // last valid jump left it.
            core.gotoAddress(0x10);  // below the base
            EXPECT_EQ(core.caretAddress(), 0x13);
        }
        // Past the end the jump is clamped to the last byte, 0xFF, and not refused.
        core.gotoAddress(base + 0x5000);
        EXPECT_EQ(core.caretAddress(), 0xFF);

        core.selectRange(base + 0x10, base + 0x1F, false);
        EXPECT_EQ(block(), cells(0x10, 0x1F));
        // The end of a range is clamped like a jump: 0x500 becomes 0xFF.
        core.selectRange(base + 0x20, base + 0x500, false);
        EXPECT_EQ(block(), cells(0x20, 0xFF));
        // An empty field, passed as -1, cancels the request and leaves the earlier block, 0x20 to
        // 0xFF, as it was.
        core.selectRange(base + 0x30, -1, false);  // one field empty
        EXPECT_EQ(block(), cells(0x20, 0xFF));
        // A range that starts behind the buffer is treated otherwise than an empty field: the
        // existing block is dropped.
        core.selectRange(base + 0x300, base + 0x400, false);
        EXPECT_FALSE(core.hasBlock());
        core.selectRange(base, base + 0xFF, true);  // the whole buffer loaded, no block
        EXPECT_FALSE(core.hasBlock());
        // A block is set first so that the check proves the loaded range replaces it.
        core.blockStart = core.blockEnd = 1;
        core.selectRange(base + 8, base + 9, true);
        EXPECT_EQ(block(), cells(8, 9));
    }
    // An empty view has no cell to select, so neither a range nor Ctrl+A may leave a block.
    open(0);
    core.selectRange(0, 0x10, false);
    core.keyDown(C('A'));
    EXPECT_FALSE(core.hasBlock());
}

// One block is expressed in three ways: relative to the view, shifted by the exchanger's base
// offset, and shifted by its display base. Without a block the ranges are empty optionals, so
// callers must test them before use.
TEST_F(Commands, BlockRangesAndFileRecords)
{
    open(0x100);
    ex.base = 0x2000;
    ex.display = 0x2000;
    EXPECT_FALSE(core.blockBufferRange());
    FileRange base;
    base.format = FMT_HEX;
    EXPECT_FALSE(core.blockFileRange(base));
    // Set backwards again; the ranges below come out ordered, with an inclusive end.
    core.blockStart = 0x1F;
    core.blockEnd = 0x10;
    EXPECT_EQ(*core.blockBytes(), (ByteRange{0x10, 0x1F}));
    EXPECT_EQ(*core.blockBufferRange(), (ByteRange{0x2010, 0x201F}));
    EXPECT_EQ(*core.blockDisplayRange(), (ByteRange{0x2010, 0x201F}));
    // These values are planted so that it shows which fields the result overwrites. Offset 7 comes
    // back as 0 and the three zeros add up to 3, while the format is carried over.
    base.offset = 7;
    base.init = base.isEeprom = base.isConfig = 0;
    FileRange r = *core.blockFileRange(base);
    EXPECT_EQ(r.from, 0x2010u);
    EXPECT_EQ(r.to, 0x201Fu);
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(r.init + r.isEeprom + r.isConfig, 3);
    EXPECT_EQ(r.memType, FILE_MEM_MAIN_CFG);
    EXPECT_EQ(r.format, FMT_HEX);

    HexEditorCore second;
    second.attach(getExch(1), &styles, &measurer);
    second.blockStart = 0;
    second.blockEnd = 3;
    // The memory type follows the attached exchanger and not the record passed in.
    EXPECT_EQ(second.blockFileRange(base)->memType, FILE_MEM_SECOND);
}

TEST_F(Clipboard, CopyWritesTheTransferFileAndTheDump)
{
    TempDir dir;
    // The transfer file has a relative name, so the test moves to a temporary directory to keep it
    // out of the real working directory.
    ScopedChdir cd(dir.path());
    open(64);
    ramp();
    core.blockStart = 0x10;
    core.blockEnd = 0x12;
    EXPECT_EQ(core.copyToTransferFile(getClipboardFileName()), 0);
    EXPECT_EQ(readFileBytes(dir.file("tmpClipBoard")), "\x10\x11\x12");
    // A short line is padded to full width: 13 absent cells of 3 characters, plus 1 for the gap in
    // the middle of the line.
    std::string expected = "10 11 12 " + std::string(13 * 3 + 1, ' ') + "\r\n";
    EXPECT_EQ(core.clipboardText(0x10, 0x12), expected);

    core.coreCommand(ID_SHORT);
    // With short cells the pairs read high byte first, so bytes 10 11 show as 1110. Six absent
    // cells of 5 characters plus the gap make 31 blanks.
    EXPECT_EQ(core.clipboardText(0x10, 0x13), "1110 1312 " + std::string(6 * 5 + 1, ' ') + "\r\n");
}

// The exchanger delivers four bytes per read. Six bytes from address 2 take reads at 2 and 6, and
// of the second read only two bytes belong in the file.
TEST_F(Clipboard, ChunksOfFour)
{
    TempDir dir;
    ScopedChdir cd(dir.path());
    open(64);
    ramp();
    core.blockStart = 2;
    core.blockEnd = 7;
    ex.reads.clear();
    EXPECT_EQ(core.copyToTransferFile("tmpClipBoard"), 0);
    EXPECT_EQ(ex.reads, (std::vector<uint32_t>{2, 6}));
    EXPECT_EQ(readFileBytes(dir.file("tmpClipBoard")), "\x02\x03\x04\x05\x06\x07");
}

TEST_F(Clipboard, PasteAtTheEndIsClipped)
{
    TempDir dir;
    ScopedChdir cd(dir.path());
    dir.write("tmpClipBoard", "\x21\x22\x23\x24\x25\x26");
    open(64);
    core.caretCell = 61;
    // The explicit length of 13 keeps the terminating zero in the string. A payload with one such
    // zero is accepted.
    EXPECT_EQ(core.pasteFromPayload(std::string("tmpClipBoard\0", 13)), 0);
    EXPECT_EQ(ex.bytes[61], 0x21);
    EXPECT_EQ(ex.bytes[63], 0x23);
    // StrictExch silently drops bytes beyond its end, so an overlong write would not show in the
    // buffer. The log is checked for it: of six bytes only three fit from 61.
    for (const auto& w : ex.writes)
        EXPECT_LE(w.addr + static_cast<uint32_t>(w.count), 64u);
    EXPECT_TRUE(core.takeEffects().modified);
}

TEST_F(Clipboard, TransferFileErrors)
{
    TempDir dir;
    ScopedChdir cd(dir.path());
    std::vector<std::string> boxes;
    hooks().showBox = [&](const std::string& text, unsigned) { boxes.push_back(text); };
    // A directory with the name of the transfer file makes opening it for writing fail.
    ASSERT_EQ(::mkdir(dir.file("tmpClipBoard").c_str(), 0700), 0);
    open(64);
    core.blockStart = 0;
    core.blockEnd = 3;
    EXPECT_EQ(core.copyToTransferFile("tmpClipBoard"), -1);
    EXPECT_EQ(boxes, std::vector<std::string>{"Clipboard Error"});
}

// A payload must be exactly the transfer file's name, with at most one trailing zero. Two of the
// refused names belong to files that exist, so the refusal rests on the name and not on a failed
// open. It is silent: no write and no message box.
TEST_F(Clipboard, ForeignPayloadsOpenNothing)
{
    TempDir dir;
    ScopedChdir cd(dir.path());
    std::string victim = dir.write("secret", "\x01\x02\x03");
    dir.write("tmpClipBoard2", "\x01\x02\x03");
    std::vector<std::string> boxes;
    hooks().showBox = [&](const std::string& text, unsigned) { boxes.push_back(text); };
    open(64);
    for (const std::string& payload : {victim, std::string("../tmpClipBoard"), std::string("tmpClipBoard2"),
                                       std::string(), std::string("tmpClipBoard\0\0", 14)}) {
        EXPECT_EQ(core.pasteFromPayload(payload), -1) << payload;
    }
    EXPECT_TRUE(ex.writes.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(isClipboardPayload("tmpClipBoard"));
}

// The menu is built anew from the current state. Copy and the Block popup need a block, Paste
// needs the argument to be true, and Format depends on the device class.
TEST_F(Menus, ContextMenu)
{
    open(64);
    auto texts = [](const CPtrMenu& m) {
        std::vector<std::string> out;
        for (const auto& it : m.items)
            out.push_back(it.separator ? "-" : it.text);
        return out;
    };
    auto menu = core.buildContextMenu(false);
    EXPECT_EQ(menu->helpId, ID_COPY);
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"Select block\tAlt B", "-", "Tools", "Format"}));
    core.blockStart = 1;
    core.blockEnd = 2;
    menu = core.buildContextMenu(true);
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"Select block\tAlt B", "-", "Copy\tCtrl Ins",
                                                      "Paste\tShift Ins", "-", "Tools", "Format", "Block"}));
    // Item 5 is Tools: separators take an index too, which also puts Hex at 6 in the Format popup.
    EXPECT_EQ(texts(*menu->items[5].popup),
              (std::vector<std::string>{"Inverse data\tAlt F2", "Inverse line\tAlt F3", "Inverse addresses\tAlt F6",
                                        "Fill line to end\tAlt F7", "Fill to end\tAlt F8",
                                        "Calculate buffer check summ\tAlt F9", "Calculate crc32\tAlt F11"}));
    const CPtrMenu& format = *menu->items[6].popup;
    EXPECT_EQ(texts(format), (std::vector<std::string>{"Byte", "Short", "Long", "-", "Octal", "Dec", "Hex"}));
    EXPECT_TRUE(format.items[0].checked);
    EXPECT_FALSE(format.items[1].checked);
    EXPECT_TRUE(format.items[6].checked);

    // Class 9 loses the Format popup and one of the seven Tools items. The block set above is
    // still there, so Copy and Block remain.
    devCtx().devClass = 9;
    menu = core.buildContextMenu(false);
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"Select block\tAlt B", "-", "Copy\tCtrl Ins", "-", "Tools",
                                                      "Block"}));
    EXPECT_EQ(menu->items[4].popup->items.size(), 6u);
}

// The block popup of the context menu shrinks with the device class, whereas the main menu keeps
// the same items for both classes tried here. There the unusable ones are told apart by their
// enabled state.
TEST_F(Menus, BlockPopups)
{
    open(64);
    core.blockStart = core.blockEnd = 0;
    auto ids = [&](bool mainMenu) {
        CPtrMenu m;
        appendBlockMenu(core, m, mainMenu);
        std::vector<int> out;
        for (const auto& it : m.items)
            out.push_back(it.separator ? -1 : it.id);
        return out;
    };
    // The ids are plain numbers, so a renumbered constant fails here even if the menu and the
    // constant change together.
    const std::vector<int> memory{32846, 32847, 32848, 32849, 32851, 32852, 32853, 32914, 32854, 32855};
    const std::vector<int> memoryMain{32905, 32846, 32847, 32848, 32849, 32851, 32852, 32853, 32914, 32854,
                                      32855, -1, 32907, 32908};
    EXPECT_EQ(ids(false), memory);
    EXPECT_EQ(ids(true), memoryMain);
    devCtx().devClass = 8;
    EXPECT_EQ(ids(false), (std::vector<int>{32851, 32852}));
    EXPECT_EQ(ids(true), memoryMain);
    CPtrMenu m;
    appendBlockMenu(core, m, false);
    EXPECT_EQ(m.items[0].text, "Fill block");
}

// Each row gives a command, whether the device is a memory, whether a block exists, and the
// expected state. In these rows 32846, 32914 and 32875 are enabled with both, 32851 and 32852 with
// a block alone, and 32905 without either.
TEST_F(Menus, EnablingRule)
{
    open(64);
    struct Case { int id; bool memory, block, enabled; };
    const Case cases[] = {
        {32905, true, false, true},  {32905, false, false, true}, {32846, true, false, false},
        {32846, true, true, true},   {32846, false, true, false}, {32853, false, true, false},
        {32914, true, true, true},   {32854, false, true, false}, {32851, false, true, true},
        {32852, false, false, false}, {32852, true, true, true},  {32875, true, false, false},
        {32875, true, true, true},   {32907, true, false, true},
    };
    for (const Case& c : cases) {
        devCtx().devClass = c.memory ? 1 : 9;
        // A start and end of 2 make a block of one cell; -1 stands for no block.
        core.blockStart = core.blockEnd = c.block ? 2 : -1;
        EXPECT_EQ(core.queryBlockCommand(c.id, false).enabled, c.enabled) << c.id;
    }
    // Paste depends on the second argument alone here: the last row left no block, yet it is
    // enabled.
    EXPECT_TRUE(core.queryBlockCommand(ID_PASTE, true).enabled);
    EXPECT_FALSE(core.queryBlockCommand(ID_PASTE, false).enabled);
    EXPECT_TRUE(core.queryBlockCommand(ID_BYTE, false).checked);
    EXPECT_TRUE(core.queryBlockCommand(ID_HEX, false).checked);
    EXPECT_FALSE(core.queryBlockCommand(ID_DEC, false).checked);
}

TEST_F(Menus, TextsAreTranslated)
{
    loadLangDataFromBytes(readFileBytes(std::string(ZEL_SOURCE_DIR) + "/data/lng.dat"));
    setLanguage(1);
    open(64);
    auto menu = core.buildContextMenu(false);
    // Being unlike the English text shows that a translation was found; equality with translate()
    // alone would also hold for an untranslated string.
    EXPECT_NE(menu->items[0].text, "Select block\tAlt B");
    EXPECT_EQ(menu->items[0].text, translate("Select block\tAlt B"));
    EXPECT_NE(menu->items[2].text, "Tools");
}

namespace print_tests {
// The fixture shares its name with the core's plan type. The namespace keeps the two apart, and
// the tests must write ::PrintPlan to reach the type.
class PrintPlan : public HexCoreTest {};

TEST_F(PrintPlan, SelectionLines)
{
    open(0x100);
    ramp();
    core.blockStart = 0x13;
    core.blockEnd = 0x3A;
    ::PrintPlan plan = core.planPrint(true, 1000, 10);
    EXPECT_EQ(plan.printLines, 3);
    // Cells before the block stay blank: 3 cells of 3 characters in the number part and 3
    // characters in the text part, so columns still line up.
    EXPECT_EQ(core.formatPrintLine(0),
              "000010  " + std::string(9, ' ') + "13 14 15 16 17 " + " 18 19 1A 1B 1C 1D 1E 1F " + "   " +
                  std::string(13, '.'));
    EXPECT_EQ(core.formatPrintLine(2), "000030  30 31 32 33 34 35 36 37  38 39 3A " + std::string(15, ' ') +
                                           "0123456789:     ");

    // Only 18 bytes, but they begin on the last cell of one line and end on the first of another,
    // so 3 lines are printed.
    core.blockStart = 0x1F;
    core.blockEnd = 0x30;
    EXPECT_EQ(core.planPrint(true, 1000, 10).printLines, 3);
    EXPECT_EQ(core.planPrint(false, 1000, 10).printLines, 16);
}

TEST_F(PrintPlan, PagesAndHeader)
{
    open(120 * 16);
    ::PrintPlan plan = core.planPrint(false, 57 * 10, 10);
    // A height of 570 at 10 per line has room for 57 lines, of which 7 are kept back. 120 lines at
    // 50 per page then need 3 pages.
    EXPECT_EQ(plan.linesPerPage, 50);
    EXPECT_EQ(plan.pages, 3);
    // Two lines of room would give a negative count after the deduction, so it is held at 1.
    EXPECT_EQ(core.planPrint(false, 20, 10).linesPerPage, 1);
    open(0);
    EXPECT_EQ(core.planPrint(false, 570, 10).pages, 1);

    // The path has 69 characters and "Page 1" has 6, which would fill the 75 columns with no blank
    // between them. The title takes its place.
    std::string longPath = "/" + std::string(68, 'p');
    std::string h = HexEditorCore::printHeader(longPath, "title.bin", 1);
    EXPECT_EQ(h, "title.bin" + std::string(75 - 6 - 9, ' ') + "Page 1");
    EXPECT_EQ(h.size(), 75u);
    std::string shortPath = "/tmp/a.bin";
    EXPECT_EQ(HexEditorCore::printHeader(shortPath, "a.bin", 12).substr(0, 10), shortPath);
}

TEST_F(PrintPlan, TailAndFuseMapLines)
{
    devCtx().devClass = 6;
    devCtx().devSize = 0x1008;
    devCtx().bootAddr = 0x8000;
    open(0x1008, 0xFF);
    core.planPrint(false, 1000, 10);
    std::string line = core.formatPrintLine(0x100);
    EXPECT_EQ(line.substr(0, 32), "008000  FF FF FF FF FF FF FF FF ");
    // The 25 blanks are the middle gap and 8 absent cells. No read may be made for those cells, as
    // the loop below confirms.
    EXPECT_EQ(line.substr(32), std::string(25, ' ') + "........" + std::string(8, ' '));
    for (uint32_t a : ex.reads)
        EXPECT_LT(a, 0x1008u);
    devCtx().devClass = 9;
    // Class 9 prints no text part: 8 characters of address, 48 of cells and 1 for the gap.
    EXPECT_EQ(core.formatPrintLine(0).size(), 8u + 16 * 3 + 1);
}
} // namespace print_tests
