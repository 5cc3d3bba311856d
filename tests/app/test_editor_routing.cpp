/*
 * Checks that commands, selections and refresh messages reach the right hex editor once the
 * frame's rows hold real editors. The tests select a fake device, call rebuildViews() so that the
 * rows match it, and then take the editors through editorAt() and read their core() state. An
 * editor is fetched after the rebuild, because that is the step that fits the rows to the device.
 * The device context, the active editor and the engine hooks are global, so a test sets what it
 * relies on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

#include "app/editor_wiring.h"
#include "app/main_frame.h"
#include "app/zel_doc.h"
#include "app/ui_bridge.h"
#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/um_codes.h"
#include "editors/gui/editor_host.h"
#include "editors/gui/hex_wnd.h"
#include "editors/hex_commands.h"
#include "engine/engine_hooks.h"
#include "engine/op_shared.h"
#include "tests/app/app_fixture.h"

namespace {
class EditorRouting : public AppTest {
protected:
    // Both installs run before the test body, so they are in place when a test calls
    // rebuildViews().
    void SetUp() override
    {
        AppTest::SetUp();
        installEditorHooks();
        installEditorViews();
    }
};

// Can give null when the row holds no editor, so the callers assert the result before using it.
CHexWnd* editorAt(FrameHarness& h, int row) { return rowEditor(h.frame->view(row)); }

// The main buffer's exchanger, counting the reads that pass through it.
class CountingExch : public IDataExch {
public:
    // The wrapped exchanger is borrowed, not owned, and has to outlive this object.
    explicit CountingExch(IDataExch* real) : real(real) {}
    uint32_t baseOffset() override { return real->baseOffset(); }
    uint32_t displayBase() override { return real->displayBase(); }
    void write(uint32_t addr, uint32_t value, int count) override { real->write(addr, value, count); }
    void clear() override { real->clear(); }
    uint32_t size() override { return real->size(); }
    uint32_t chipSize() override { return real->chipSize(); }
    void mirror() override { real->mirror(); }
    int editCommand(int cmd, uint32_t addr, uint32_t arg) override { return real->editCommand(cmd, addr, arg); }
    // Not forwarded: the real exchanger keeps the window it already has while this one is attached
    // to an editor.
    void setWnd(void*) override {}
    uint32_t read(uint32_t addr) override
    {
        ++reads;
        return real->read(addr);
    }

    IDataExch* real;
    int reads = 0;
};
} // namespace

TEST_F(EditorRouting, RowsAreEditors)
{
    FrameHarness h;
    selectFakeDevice({1, 512, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    ASSERT_TRUE(editorAt(h, 0));
    ASSERT_TRUE(editorAt(h, 1));
    EXPECT_EQ(h.frame->view(0)->property("viewClass").toString(), "CMainHexView");
    EXPECT_EQ(h.frame->view(1)->property("viewClass").toString(), "CEepromHexView");
    EXPECT_EQ(h.frame->getEditorWnd(0), editorAt(h, 0));
    EXPECT_EQ(h.frame->getEditorWnd(1), editorAt(h, 1));
    EXPECT_FALSE(editorAt(h, 0)->isEeprom());
    EXPECT_TRUE(editorAt(h, 1)->isEeprom());
}

TEST_F(EditorRouting, ViewWidthsAndTheDispatcher)
{
    FrameHarness h;
    selectFakeDevice({1, 0, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    CHexWnd* main = editorAt(h, 0);
    ASSERT_TRUE(main);
    devCtx().viewMode |= 4;
    // The first switch enters through the frame's command and the second calls the document
    // directly. Both must read bit 4 of viewMode again: set gives 2 bytes per cell, clear gives 1.
    h.frame->onCommand(ID_SET_VIEW_WIDTHS);
    EXPECT_EQ(main->core().getBytesPerCell(), 2);
    devCtx().viewMode &= ~4u;
    h.doc.setViewWidths();
    EXPECT_EQ(main->core().getBytesPerCell(), 1);

    // An id the active editor takes stops there.
    editorHost().setActiveEditor(main);
    ASSERT_EQ(h.frame->activeEditor(), main);
    h.frame->onCommand(ID_LONG);
    EXPECT_EQ(main->core().getBytesPerCell(), 4);
    EXPECT_EQ(editorViewFormat(false).word, true);
    // The address format moves from five hex digits to six decimal ones, so address 0x7FFF would
    // print as 07FFF and then as 032767.
    h.frame->onCommand(ID_HEX);
    EXPECT_EQ(editorViewFormat(false).addressFormat, "%05lX");
    h.frame->onCommand(ID_DEC);
    EXPECT_EQ(editorViewFormat(false).addressFormat, "%06ld");
    EXPECT_EQ(editorViewFormat(false).radix, 0);
}

TEST_F(EditorRouting, RangeFromSelection)
{
    FrameHarness h;
    selectFakeDevice({2, 0, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    CZelDocManager manager;
    setDocManager(&manager);
    FileRange& range = getLoadOptions();
    range.from = 1;
    range.to = 2;
    h.doc.setRangeFromSelection();  // no block: the record stays
    EXPECT_EQ(range.from, 1u);
    CHexWnd* main = editorAt(h, 0);
    ASSERT_TRUE(main);
    // For this device class the range lies 0x2000 above the block: 0x10 becomes 0x2010 and 0x1F
    // becomes 0x201F.
    main->core().blockStart = 0x10;
    main->core().blockEnd = 0x1F;
    h.doc.setRangeFromSelection();
    EXPECT_EQ(range.from, 0x2010u);
    EXPECT_EQ(range.to, 0x201Fu);
    EXPECT_EQ(range.memType, FILE_MEM_MAIN_CFG);
    EXPECT_EQ(range.offset, 0u);
}

// The document's forwarded commands run on the active editor, and on none
// while there is none.
TEST_F(EditorRouting, DocumentForwardersReachTheActiveEditor)
{
    FrameHarness h;
    selectFakeDevice({1, 512, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    CHexWnd* main = editorAt(h, 0);
    CHexWnd* second = editorAt(h, 1);
    ASSERT_TRUE(main && second);
    // The marker must differ from blankByte, or the later fill could not be told from an untouched
    // buffer.
    devCtx().mainBuf[0] = 0x12;

    ASSERT_EQ(h.frame->activeEditor(), nullptr);
    // The document reports the ids as handled even without an active editor, so the return value
    // does not tell whether anything ran; the widths and the marker byte do.
    EXPECT_TRUE(h.doc.onCommand(ID_CYCLE_WIDTH));
    EXPECT_TRUE(h.doc.onCommand(ID_INIT_BUFFER));
    EXPECT_EQ(main->core().getBytesPerCell(), 1);
    EXPECT_EQ(second->core().getBytesPerCell(), 1);
    EXPECT_EQ(devCtx().mainBuf[0], 0x12);

    editorHost().setActiveEditor(second);
    h.doc.onCommand(ID_CYCLE_WIDTH);
    EXPECT_EQ(second->core().getBytesPerCell(), 2);
    EXPECT_EQ(main->core().getBytesPerCell(), 1);

    editorHost().setActiveEditor(main);
    h.doc.onCommand(ID_CYCLE_WIDTH);
    EXPECT_EQ(main->core().getBytesPerCell(), 2);
    h.doc.onCommand(ID_INIT_BUFFER);
    EXPECT_EQ(devCtx().mainBuf[0], devCtx().blankByte);
    // The block commands' enabling comes from the same editor.
    EXPECT_EQ(h.doc.query(ID_BLOCK_SUM, nullptr), std::optional<bool>(false));
    main->core().blockStart = 0;
    main->core().blockEnd = 3;
    EXPECT_EQ(h.doc.query(ID_BLOCK_SUM, nullptr), std::optional<bool>(true));
}

// An operation's freezer stops the editors reading the buffer; its end
// refreshes them.
TEST_F(EditorRouting, FrozenDuringARead)
{
    FrameHarness h;
    // Looks the frame up on each call instead of capturing it, and does nothing when there is no
    // frame.
    engineHooks().setEditorsFrozen = [](bool frozen) {
        if (MainFrame* frame = mainFrame())
            frame->FreezeEditors(frozen);
    };
    selectFakeDevice({1, 0, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    CHexWnd* main = editorAt(h, 0);
    ASSERT_TRUE(main);
    h.frame->show();
    CountingExch exch(getExch(0));
    main->core().setDataExch(&exch);
    // This baseline proves that painting reads through the counter; without it the zero counts
    // below would mean nothing.
    main->viewport()->grab();
    ASSERT_GT(exch.reads, 0);
    {
        CFreezer freeze;
        exch.reads = 0;
        main->viewport()->grab();
        main->viewport()->repaint();
        EXPECT_EQ(exch.reads, 0);
    }
    // Closing the scope does not read at once: the count is still 0 here and rises only while
    // spinUntil() waits.
    EXPECT_EQ(exch.reads, 0);
    // The thaw repaints the shown editor, reading again.
    EXPECT_TRUE(spinUntil([&] { return exch.reads > 0; }, 10000));
    // The counter dies before the frame, which was declared earlier, so the editor must be given
    // the real exchanger back first.
    main->core().setDataExch(getExch(0));
}

// "Refresh the views" after the device grew gives the editors the new size.
TEST_F(EditorRouting, RefreshViewsFollowsTheDeviceSize)
{
    FrameHarness h;
    selectFakeDevice({1, 0, 0, 0, false, 0x1000});
    h.frame->rebuildViews();
    CHexWnd* main = editorAt(h, 0);
    ASSERT_TRUE(main);
    h.frame->resize(800, 600);
    h.frame->show();
    QApplication::processEvents();
    const int before = main->verticalScrollBar()->maximum();
    devCtx().devSize = 0x10000;
    devCtx().reallocMainBuf();
    EXPECT_EQ(main->verticalScrollBar()->maximum(), before) << "nothing moves before the message";
    sendFrame(UM_REFRESH_VIEWS);
    h.drain();
    // 0x10000 bytes make 0x1000 lines, which is 16 bytes a line.
    EXPECT_EQ(main->core().totalLines(), 0x1000);
    const int pitch = main->core().cellSize.cy;
    // The bar scrolls in pixels and stops when the last line reaches the bottom. With a pitch of
    // 16 and a viewport of 400 the maximum would be 65536 - 400 = 65136.
    EXPECT_EQ(main->verticalScrollBar()->maximum(), 0x1000 * pitch - main->viewport()->height());
}

TEST_F(EditorRouting, MainMenuSlotsHoldTheRowEditorsItems)
{
    FrameHarness h;
    selectFakeDevice({1, 0, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    h.frame->buildMenu();
    ASSERT_TRUE(h.frame->builtMenuBar());
    // No editor had the focus yet: the slots take the first row's editor.
    QMenu* block = nullptr;
    for (QAction* a : h.frame->builtMenuBar()->actions())
        if (a->menu() && a->text() == QStringLiteral("&Block"))
            block = a->menu();
    ASSERT_TRUE(block);
    std::vector<int> ids;
    // Entries without data, such as separators, have no command id and are skipped, so the front
    // is the first real command.
    for (QAction* a : block->actions())
        if (a->data().isValid())
            ids.push_back(a->data().toInt());
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), ID_SELECT_BLOCK);
}
