// Erase, protection and secret selections, their executors and editors.

#include "engine/selections.h"

#include <array>

#include "buffers/device_blocks.h"
#include "engine/misc_write.h"
#include "tests/engine/engine_fixture.h"

using namespace enginetest;

namespace {

using Lines = std::vector<std::string>;

// A dialog runner that records what it was given and answers as told; it
// may tick rows into the selection first, as the dialogs do.
class FakeRunner : public IDialogRunner {
public:
    // This call brings no dialog id, so 154 is recorded for it; the range erase test looks for
    // that number.
    int runSelectDialog(std::vector<SelectionRow>& rows) override { return record(154, "", rows); }
    // The ticks go into the selection and not into the rows, so the recorded rows still show the
    // state in which the dialog was opened.
    int runEraseDialog(int id, const std::string& title, std::vector<SelectionRow>& rows, CBitSelection& sel) override
    {
        for (unsigned bit : tick)
            sel.setBit(bit, true);
        return record(id, title, rows);
    }
    // Ticks are applied whatever the answer is, which lets a test check that Cancel undoes them.
    // No id is passed in, so 160 is recorded.
    int runSecretDialog(std::vector<SelectionRow>& rows, CBitSelection& sel) override
    {
        for (unsigned bit : tick)
            sel.setBit(bit, true);
        return record(160, "", rows);
    }
    int runConfigEditor(ConfigRowModel&) override { return DLG_CANCEL; }
    int runDeviceCodeEditor(ConfigRowModel&) override { return DLG_CANCEL; }

    // Ids and titles pile up over the calls, while the rows are replaced, so lastRows belongs to
    // the latest dialog.
    int record(int id, const std::string& title, const std::vector<SelectionRow>& rows)
    {
        dialogs.push_back(id);
        titles.push_back(title);
        lastRows = rows;
        return answer;
    }
    // Gives one string per row, as "name|text", with "|x" added for a ticked row. An empty text
    // leaves two bars together, as in "BOTTOM Boot block||x".
    Lines rowTexts() const
    {
        Lines out;
        for (const SelectionRow& r : lastRows)
            out.push_back(r.name + "|" + r.text + (r.ticked ? "|x" : ""));
        return out;
    }

    int answer = DLG_OK;
    // Bit numbers set at every erase, protection or secret dialog until the test changes the list;
    // bits already set are not cleared.
    std::vector<unsigned> tick;
    std::vector<int> dialogs;
    Lines titles;
    std::vector<SelectionRow> lastRows;
};

// Fixture that answers the engine's dialogs from a FakeRunner. The hook holds the address of a
// member, so the runner lives as long as the test that uses it.
class Selections : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engineHooks().dialogRunner = &runner;
        optPrgConf = 0;
    }
    FakeRunner runner;
};

// The erase kind picks the selection array: 0x40 gives the range array, 0x60 the sector array and
// 0x00 none, seen as a null target. Keeping the range apart matters because resetting for kind
// 0x40 writes zeros into it, while the secret selection must stay all 0xFF.
TEST_F(Selections, RangeEraseHasItsOwnSelection)
{
    resetSelections(0x40);
    EngineContext& e = engineCtx();
    EXPECT_EQ(Bytes(e.rangeEraseSel.begin(), e.rangeEraseSel.begin() + 6), (Bytes{0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(std::count(e.secretSel.begin(), e.secretSel.end(), 0xFF), 128);
    EXPECT_EQ(eraseExec().selection(0x40).target(), e.rangeEraseSel.data());
    EXPECT_EQ(eraseExec().selection(0x60).target(), e.sectorSel.data());
    EXPECT_EQ(eraseExec().selection(0x00).target(), nullptr);
    resetSelections(0x60);
    // For a kind other than range, the range array is filled with 0xFF over all its 128 bytes, so
    // the zeros from the first reset are gone.
    EXPECT_EQ(std::count(e.rangeEraseSel.begin(), e.rangeEraseSel.end(), 0xFF), 128);
}

TEST_F(Selections, WholeChipEraseRunsWithoutADialog)
{
    use("pld-seg");  // erase kind 0x20
    editEraseParams(eraseExec());
    EXPECT_TRUE(runner.dialogs.empty());
    EXPECT_EQ(requests(true, 0x20).size(), 1u);
    EXPECT_EQ(engineCtx().opResultCode, 0);
}

// The addresses become 64 KB block numbers with an exclusive end: 0x20000 is block 2, and 0x3FFFF
// + 1 is block 4. The request then carries one bit per block, so blocks 2 and 3 give 0x0C.
TEST_F(Selections, RangeDialogGivesTheBlockNumbers)
{
    use("flash-range");
    engineCtx().eraseFrom = 0x20000;
    engineCtx().eraseTo = 0x3FFFF;
    editEraseParams(eraseExec());
    EXPECT_EQ(runner.dialogs, (std::vector<int>{154}));
    // The rows show the ends of the 1 MB device, not the range set above, while the block numbers
    // come from eraseFrom and eraseTo.
    EXPECT_EQ(runner.rowTexts(), (Lines{"Erase from|000000", "Erase   to|0FFFFF"}));
    EXPECT_EQ(Bytes(engineCtx().rangeEraseSel.begin(), engineCtx().rangeEraseSel.begin() + 4),
              (Bytes{0x02, 0x04, 0x00, 0x00}));
    EXPECT_EQ(requests(true, 0x20).at(0).line(), "W sub=20 pa=000000 len=1 0C");
    EXPECT_TRUE(std::all_of(engineCtx().secretSel.begin(), engineCtx().secretSel.end(), [](uint8_t b) { return b == 0xFF; }));

    // A range up to 16 MB gives block numbers clipped to 128, not wrapped to 0.
    port->written.clear();
    engineCtx().eraseFrom = 0;
    engineCtx().eraseTo = 0xFFFFFF;
    editEraseParams(eraseExec());
    // The end would be 0x1000000 / 0x10000 = 256, which is 0 in a byte; it is clipped to 128
    // instead. The request then needs 128 / 8 = 16 bytes for its bits.
    EXPECT_EQ(engineCtx().rangeEraseSel[1], 128);
    EXPECT_EQ(requests(true, 0x20).at(0).len, 16u);

    port->written.clear();
    runner.answer = DLG_CANCEL;
    editEraseParams(eraseExec());
    EXPECT_TRUE(requests().empty());
}

// Sizes are listed in KB and a zero ends the list, so 40 40 00 describes two sectors of 64 KB.
// Addresses are running sums of the sizes, taken from zero upwards or from devSize downwards.
TEST_F(Selections, SectorRowsCountFromTheBottomOrTheTop)
{
    use("flash-sect");
    deviceBlocks().resou = {0x40, 0x40, 0};
    devCtx().devSize = 0x20000;
    std::vector<SelectionRow> rows;
    ASSERT_TRUE(sectorRows({"a", "b"}, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "000000-00FFFF 64k");
    EXPECT_EQ(rows[1].text, "010000-01FFFF 64k");
    EXPECT_FALSE(rows[0].ticked);
    deviceBlocks().resod[6] = 1;  // counted from the top
    ASSERT_TRUE(sectorRows({"a", "b"}, rows));
    // Counted from the top, the first entry ends at devSize - 1: 0x20000 - 0x10000 = 0x10000 is
    // its start.
    EXPECT_EQ(rows[0].text, "010000-01FFFF 64k");
    // 0xFF continues an entry: FF 02 is 255 + 1 = 256 KB.
    deviceBlocks().resou = {0xFF, 0x02, 0x10, 0};
    deviceBlocks().resod[6] = 0;
    devCtx().devSize = 0x80000;
    // Three names meet two entries, and the size list decides: two rows come back. The second
    // starts where the 256 KB sector ends, at 0x40000.
    ASSERT_TRUE(sectorRows({"a", "b", "c"}, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "000000-03FFFF 256k");
    EXPECT_EQ(rows[1].text, "040000-043FFF 16k");
    // With no size list there is nothing to build rows from, and the function reports false.
    deviceBlocks().resou.clear();
    EXPECT_FALSE(sectorRows({"a"}, rows));
}

// The device starts as all zeros because an erased byte is 0xFF, so the erased sector stands out
// from the others.
TEST_F(Selections, SectorEraseUsesTheTickedSectors)
{
    use("flash-sect");
    device().main.assign(device().main.size(), 0x00);
    Selection& sectors = engineCtx().sectorSel;
    sectors.fill(0);
    // Bit 1 stands for the second sector, which starts at 1 * 0x10000. The byte at 0x10000 must
    // turn 0xFF, and the one at address 0 must stay as it was.
    runner.tick = {1};
    editEraseParams(eraseExec());
    EXPECT_EQ(runner.dialogs, (std::vector<int>{156}));
    EXPECT_EQ(runner.titles[0], "Erase configuration");
    ASSERT_EQ(runner.lastRows.size(), 8u);
    EXPECT_EQ(runner.lastRows[0].name, "00 sector");
    EXPECT_EQ(runner.lastRows[7].text, "070000-07FFFF 64k");
    EXPECT_EQ(device().main[0x10000], 0xFF);
    EXPECT_EQ(device().main[0x00000], 0x00);
    EXPECT_EQ(engineCtx().opResultCode, 0);
}

// The answer chooses the request: "unprotect all" sends sub 50 with 0xFF, and OK sends sub 40 with
// the ticked sectors as bits. Tick 0 therefore gives the byte 0x01, which also lands in the
// simulator's protection bytes.
TEST_F(Selections, ProtectionDialogsByKind)
{
    use("flash-sect");  // protection kind 1: sectors, dialog 157
    runner.answer = DLG_UNPROTECT_ALL;
    editProtectParams(protExec());
    EXPECT_EQ(runner.dialogs, (std::vector<int>{157}));
    EXPECT_EQ(requests(true, 0x50).at(0).line(), "W sub=50 pa=000000 len=1 FF");
    runner.answer = DLG_OK;
    // Cleared so that the byte sent holds just the bit ticked by the runner.
    engineCtx().protectSel.fill(0);
    runner.tick = {0};
    editProtectParams(protExec());
    EXPECT_EQ(requests(true, 0x40).at(0).data[0], 0x01);
    EXPECT_EQ(device().protect[0], 0x01);

    // Bits 9 and 10 of the option word hold the protection kind. Both are cleared before 2 is put
    // in, since or-ing 2 into the old kind 1 would give 3.
    devCtx().optionWord = (devCtx().optionWord & ~0x600) | (2 << 9);
    engineCtx().protectSel.fill(0);
    // 0x04 is bit 2, which ticks the bottom boot block row and leaves the top one unticked.
    engineCtx().protectSel[0] = 0x04;
    runner.tick.clear();
    editProtectParams(protExec());
    EXPECT_EQ(runner.dialogs.back(), 222);
    EXPECT_EQ(runner.rowTexts(), (Lines{"TOP Boot block|", "BOTTOM Boot block||x"}));
}

// Cancel keeps the test to the rows: nothing is programmed, and the selection is given back, so
// the rows of the second dialog are still ticked like those of the first.
TEST_F(Selections, SecretRowsByDevice)
{
    use("mcs96");
    runner.answer = DLG_CANCEL;
    editSecretParams(secrExec());
    EXPECT_EQ(runner.rowTexts(), (Lines{"CCB lock bits||x", "PCCB LOC0||x", "PCCB LOC1||x"}));  // "87C196KB"
    // A row's id is not its index: the third row, at index 2, has id 4.
    EXPECT_EQ(runner.lastRows[2].id, 4u);

    // Class and option word are changed in place, so the same loaded device yields other row sets:
    // option 2 gives two lock bits, and 0x4000 gives six rows ending with the boot lock bits.
    devCtx().devClass = 1;
    devCtx().optionWord = 2;
    editSecretParams(secrExec());
    EXPECT_EQ(runner.rowTexts(), (Lines{"First  lock bit||x", "Second lock bit||x"}));
    devCtx().optionWord = 0x4000;
    editSecretParams(secrExec());
    EXPECT_EQ(runner.lastRows.size(), 6u);
    EXPECT_EQ(runner.lastRows[5].name, "Boot Lock Bit 12");
}

TEST_F(Selections, SingleSecretBitIsProgrammedWithoutADialog)
{
    use("pld-seg");  // one secret bit
    editSecretParams(secrExec());
    EXPECT_TRUE(runner.dialogs.empty());
    EXPECT_EQ(requests(true, 0x10).size(), 2u);  // the PLD security records
}

// The result is preset to 7 so that the final 0 must have been written by this command.
// SecretWritesDoNotTouchTheCommandResult shows the opposite case, where another device's preset
// value survives.
TEST_F(Selections, Mcs96LockBitsAreKeptInTheResult)
{
    use("mcs96");
    engineCtx().opResultCode = 7;
    messageAnswers = {IDYES, IDYES};  // the LOC questions
    editSecretParams(secrExec());
    EXPECT_EQ(engineCtx().opResultCode, 0);
    // Three bytes go out, as many as there are rows in this device's secret dialog.
    EXPECT_EQ(requests(true, 0x10).at(0).len, 3u);
}

// An executor of its own (an autoprogramming action's) gets the rows.
class RecordingExec : public IEraseExec {
public:
    // Notes the count and reports success without sending a request, so a request seen in the test
    // could not come from here.
    int accept(int count) override
    {
        accepted.push_back(count);
        return 0;
    }
    int acceptAll() override { return 0; }
    // Ignores the kind and attaches the same array at every call. What one call writes is still
    // there at the next, since the bytes belong to the executor.
    CBitSelection& selection(int) override
    {
        sel.attach(bytes.data());
        return sel;
    }
    std::array<uint8_t, 128> bytes{};
    // Points into bytes once selection() has run, so a copied executor would still refer to the
    // first one's array.
    CBitSelection sel;
    std::vector<int> accepted;
};

// With an executor other than the engine's own, the edit ends at accept(3), one for each of the
// three rows. Neither the LOC questions nor a write request may follow.
TEST_F(Selections, Mcs96LockBitsOfAnotherExecutorAreOnlyAccepted)
{
    use("mcs96");
    RecordingExec action;
    editSecretParams(action);
    EXPECT_EQ(action.accepted, (std::vector<int>{3}));
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(shown("message").empty());
}

// The first argument picks the end, 0 for from and 1 for to, and the second the direction; a step
// is 64 KB. A refused step returns false: to would become 0xFFFF, below from at 0x10000, and from
// would become 0x20000, above to at 0x1FFFF.
TEST_F(Selections, EraseAddressSteps)
{
    use("flash-range");  // 1 MB
    EngineContext& e = engineCtx();
    e.eraseFrom = 0x10000;
    e.eraseTo = 0x1FFFF;
    EXPECT_FALSE(stepEraseAddr(1, -1));  // to would fall below from
    EXPECT_FALSE(stepEraseAddr(0, 1));   // from would pass to
    EXPECT_TRUE(stepEraseAddr(0, -1));
    EXPECT_EQ(e.eraseFrom, 0u);
    // from is already 0 here, so another step down is refused instead of wrapping round.
    EXPECT_FALSE(stepEraseAddr(0, -1));
    e.eraseFrom = 0xF0000;
    e.eraseTo = 0xFFFFF;
    // 0xF0000 + 0x10000 is 0x100000, the first address past a 1 MB device.
    EXPECT_FALSE(stepEraseAddr(0, 1));  // would leave the device
    std::string text;
    formatEraseAddr(0, text);
    EXPECT_EQ(text, "0F0000");
    EXPECT_TRUE(hasEraseParams());
}

// Bit n is bit n % 8 of byte n / 8, so bit 9 is 0x02 in byte 1. Restoring writes back into the
// attached buffer, which is why the buffer itself shows the old value.
TEST_F(Selections, BitSelectionSaveAndRestore)
{
    CBitSelection sel;
    Selection buffer{};
    sel.attach(buffer.data());
    sel.setBit(9, true);
    sel.save();
    sel.selectAll(true);
    // Bit 1000 is in byte 125, still inside the 128-byte selection.
    EXPECT_TRUE(sel.getBit(1000));
    sel.restore();
    EXPECT_TRUE(sel.getBit(9));
    EXPECT_FALSE(sel.getBit(8));
    EXPECT_EQ(buffer[1], 0x02);
    // The secret selection has a separate kept copy. Bit 3 is lost when the array is zeroed, and
    // comes back with the copy.
    keepSecretCopy();
    engineCtx().secretSel.fill(0);
    EXPECT_FALSE(testSecretBit(3));
    restoreSecretCopy();
    EXPECT_TRUE(testSecretBit(3));
}

// Whatever a dialog did to the selection, Cancel gives it back.
TEST_F(Selections, CancelRestoresTheSelection)
{
    use("flash-sect");
    engineCtx().sectorSel.fill(0);
    // These bits are set by the runner before it answers Cancel, so 128 zero bytes afterwards
    // prove that the old selection was put back.
    runner.tick = {3, 5};
    runner.answer = DLG_CANCEL;
    editEraseParams(eraseExec());
    EXPECT_EQ(std::count(engineCtx().sectorSel.begin(), engineCtx().sectorSel.end(), 0), 128);
    engineCtx().secretSel.fill(0);
    devCtx().optionWord = 3;
    // The same ticks and answer apply here, now against the secret selection.
    editSecretParams(secrExec());
    EXPECT_EQ(std::count(engineCtx().secretSel.begin(), engineCtx().secretSel.end(), 0), 128);
    EXPECT_TRUE(requests().empty());
}

// A preset result of 5 must survive both the edit and acceptAll of the secret executor. The
// protection executor, by contrast, writes -1 when it refuses.
TEST_F(Selections, SecretWritesDoNotTouchTheCommandResult)
{
    use("rom32k");
    devCtx().optionWord = 2;
    engineCtx().opResultCode = 5;
    editSecretParams(secrExec());
    EXPECT_EQ(requests(true, 0x10).at(0).line(), "W sub=10 pa=000000 len=1 FF");
    EXPECT_EQ(engineCtx().opResultCode, 5);
    secrExec().acceptAll();
    EXPECT_EQ(engineCtx().opResultCode, 5);
    protExec().acceptAll();  // refused: rom32k has no protection
    EXPECT_EQ(engineCtx().opResultCode, -1);
}

} // namespace
