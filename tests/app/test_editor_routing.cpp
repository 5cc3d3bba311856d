#include <gtest/gtest.h>

#include "app/editor_wiring.h"
#include "app/main_frame.h"
#include "app/zel_doc.h"
#include "buffers/device_context.h"
#include "editors/gui/editor_host.h"
#include "editors/gui/hex_wnd.h"
#include "editors/hex_commands.h"
#include "engine/engine_hooks.h"
#include "tests/app/app_fixture.h"

namespace {
class EditorRouting : public AppTest {};

CHexWnd* editorAt(FrameHarness& h, int row) { return rowEditor(h.frame->view(row)); }
} // namespace

TEST_F(EditorRouting, RowsAreEditors)
{
    installEditorHooks();
    installEditorViews();
    FrameHarness h;
    selectFakeDevice({1, 512, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    ASSERT_TRUE(editorAt(h, 0));
    ASSERT_TRUE(editorAt(h, 1));
    EXPECT_EQ(h.frame->view(0)->property("viewClass").toString(), "CMainHexView");
    EXPECT_EQ(h.frame->view(1)->property("viewClass").toString(), "CEepromHexView");
    EXPECT_EQ(h.frame->getEditorWnd(0), editorAt(h, 0));
    EXPECT_EQ(h.frame->getEditorWnd(1), editorAt(h, 1));
    EXPECT_TRUE(editorAt(h, 1)->isEeprom());

    selectFakeDevice({9, 512, 0, 0, false, 0x1000});
    h.frame->rebuildViews();
    // A fuse-map device's row is the fuse view, whose editor the frame answers.
    ASSERT_TRUE(editorAt(h, 0));
    EXPECT_STREQ(editorAt(h, 0)->metaObject()->className(), "CJedecWnd");
    EXPECT_EQ(h.frame->getEditorWnd(0), editorAt(h, 0));
}

TEST_F(EditorRouting, ViewWidthsAndTheDispatcher)
{
    installEditorHooks();
    installEditorViews();
    FrameHarness h;
    selectFakeDevice({1, 0, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    CHexWnd* main = editorAt(h, 0);
    ASSERT_TRUE(main);
    devCtx().viewMode |= 4;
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
    h.frame->onCommand(ID_HEX);
    EXPECT_EQ(editorViewFormat(false).addressFormat, "%05lX");
    h.frame->onCommand(ID_DEC);
    EXPECT_EQ(editorViewFormat(false).addressFormat, "%06ld");
    EXPECT_EQ(editorViewFormat(false).radix, 0);
}

TEST_F(EditorRouting, RangeFromSelection)
{
    installEditorHooks();
    installEditorViews();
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
    main->core().blockStart = 0x10;
    main->core().blockEnd = 0x1F;
    h.doc.setRangeFromSelection();
    EXPECT_EQ(range.from, 0x2010u);
    EXPECT_EQ(range.to, 0x201Fu);
    EXPECT_EQ(range.memType, FILE_MEM_MAIN_CFG);
    EXPECT_EQ(range.offset, 0u);
}
