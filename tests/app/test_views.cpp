#include <gtest/gtest.h>

#include "app/editor_wiring.h"
#include "app/main_frame.h"
#include "app/ui_bridge.h"
#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "buffers/plm_table.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "editors/gui/header_wnd.h"
#include "editors/gui/hex_view.h"
#include "editors/gui/hex_wnd.h"
#include "editors/gui/plm_wnd.h"
#include "editors/hex_commands.h"
#include "tests/app/app_fixture.h"

namespace {

class Views : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        installEditorViews();
    }
    void TearDown() override
    {
        UseJedecEditor = 0;
        AppTest::TearDown();
    }
    static std::string classes(MainFrame& f, int row)
    {
        auto* view = qobject_cast<CHexView*>(f.view(row));
        if (!view)
            return f.view(row) ? "other" : "none";
        return std::string(view->metaObject()->className()) + "/" + view->editor()->metaObject()->className() +
               "/" + view->header()->metaObject()->className();
    }
    static void plm()
    {
        selectFakeDevice({8, 0, 0, 0, false, 0x1000});
        devCtx().ensurePlmTable();
        installPlmHooks();
        plmInit();
    }
    static void pld()
    {
        selectFakeDevice({10, 0, 0, 0, false, 0x1000});
        DeviceContext& d = devCtx();
        d.fuseCount = 2194;
        d.fuseRow = 32;
        d.fuseMap.assign(2194 / 8 + 1, 0);
    }
};

TEST_F(Views, RowsByDeviceClass)
{
    FrameHarness h;
    selectFakeDevice({1, 0, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    EXPECT_EQ(classes(*h.frame, 0), "CMainHexView/CHexWnd/CHeaderWnd");
    EXPECT_EQ(classes(*h.frame, 1), "none");

    selectFakeDevice({6, 256, 0, 0, false, 0x2000});
    h.frame->rebuildViews();
    EXPECT_EQ(classes(*h.frame, 0), "CMainHexView/CHexWnd/CHeaderWnd");
    EXPECT_EQ(classes(*h.frame, 1), "CEepromHexView/CHexWnd/CHeaderWnd");
    EXPECT_EQ(h.frame->getEditorWnd(0), rowEditor(h.frame->view(0)));
    EXPECT_EQ(h.frame->getEditorWnd(1), rowEditor(h.frame->view(1)));
    ASSERT_NE(h.frame->getEditorWnd(1), nullptr);

    pld();
    h.frame->rebuildViews();
    EXPECT_EQ(classes(*h.frame, 0), "CJedecView/CJedecWnd/CJedecHeader");
    EXPECT_EQ(classes(*h.frame, 1), "none") << "memory -> PLD removes the second view";
    EXPECT_EQ(h.doc.getMainExch(), getExch(2));

    plm();
    h.frame->rebuildViews();
    EXPECT_EQ(classes(*h.frame, 0), "CJedecView/CPlmWnd/CPlmHeader");
    auto* plmWnd = static_cast<CPlmWnd*>(rowEditor(h.frame->view(0)));
    EXPECT_EQ(h.doc.getMainExch(), &plmWnd->ownExch());

    UseJedecEditor = 1;
    h.frame->rebuildViews();
    EXPECT_EQ(classes(*h.frame, 0), "CJedecView/CJedecWnd/CJedecHeader");
}

TEST_F(Views, ShortCellsOfTheSecurityKeyView)
{
    FrameHarness h;
    pref196Security = 1;
    selectFakeDevice({2, 0, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    pref196Security = 0;
    ASSERT_EQ(classes(*h.frame, 1), "CEepromHexView/CHexWnd/CHeaderWnd");
    h.doc.setViewWidths();
    EXPECT_EQ(rowEditor(h.frame->view(1))->core().getBytesPerCell(), 2);
}

TEST_F(Views, PlmKeepsItsCellsAndInitClearsTheTable)
{
    FrameHarness h;
    plm();
    h.frame->rebuildViews();
    CHexWnd* editor = rowEditor(h.frame->view(0));
    devCtx().viewMode |= 4;  // word mode
    h.doc.setViewWidths();
    EXPECT_EQ(editor->core().getBytesPerCell(), 1);
    EXPECT_EQ(editor->core().cellsPerLine, 40);

    plmSetRow(3, 0xFFFF);
    devCtx().mainBuf[0] = 0x12;
    h.doc.onCommand(ID_INIT_BUFFERS);
    EXPECT_EQ(plmGetRow(3), 0u);
    EXPECT_EQ(devCtx().mainBuf[0], 0x12) << "the main buffer stays";
}

TEST_F(Views, BufferLoadedReachesTheCurrentMainView)
{
    FrameHarness h;
    selectFakeDevice({1, 0, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    h.frame->rebuildViews();
    CHexWnd* editor = rowEditor(h.frame->view(0));
    ASSERT_NE(editor, nullptr);
    editor->selectRange(0, 15, false);
    h.bridge.send(Receiver::MainView, BridgeMsg{UM_BUFFER_LOADED, 0x100, 0x1FF, {}, 0});
    auto r = editor->core().blockBytes();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 0x100);
    EXPECT_EQ(r->last, 0x1FF);
    EXPECT_EQ(editor->core().getCaretCell(), 0);

    h.frame->destroyFrame();
    EXPECT_EQ(h.bridge.send(Receiver::MainView, BridgeMsg{UM_BUFFER_LOADED, 0, 1, {}, 0}), 0);
}

} // namespace
