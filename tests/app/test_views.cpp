/*
 * Checks which editor views the main frame builds for a device, and how commands, file loads and
 * bridge messages act on them. A test selects a fake device, calls rebuildViews(), and inspects
 * row 0, the main view, and row 1, the optional second one. The device, the preferences and the
 * console flag are global state, so a test sets them before the step that reads them. Editors
 * belong to their views, so tests fetch them from the frame after a rebuild.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "app/editor_wiring.h"
#include "app/main_frame.h"
#include "app/ui_bridge.h"
#include "app/zel_doc.h"
#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "buffers/plm_table.h"
#include "common/hooks.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "editors/gui/header_wnd.h"
#include "editors/gui/hex_view.h"
#include "editors/gui/hex_wnd.h"
#include "editors/gui/plm_wnd.h"
#include "editors/hex_commands.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class Views : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Done before any test builds a frame, since rebuildViews() needs the editor views
        // installed.
        installEditorViews();
    }
    void TearDown() override
    {
        // A global that one test switches on; clearing it here keeps it from changing the views of
        // later tests even if that test stops early.
        UseJedecEditor = 0;
        AppTest::TearDown();
    }
    // Describes a row as "view/editor/header", using the names in Qt's meta-objects, which give
    // the actual class and not the static type. An empty row gives "none" and a widget that is no
    // CHexView gives "other".
    static std::string classes(MainFrame& f, int row)
    {
        auto* view = qobject_cast<CHexView*>(f.view(row));
        if (!view)
            return f.view(row) ? "other" : "none";
        return std::string(view->metaObject()->className()) + "/" + view->editor()->metaObject()->className() +
               "/" + view->header()->metaObject()->className();
    }
    // The device is selected first because the table and its initialisation work on the current
    // device context.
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
        // One bit per fuse, rounded up: 2194 / 8 is 274, which covers 2192 fuses, and the extra
        // byte holds the last two, making 275 bytes.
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

    // Unlike the device above, this one has a second memory of 256, which is what gives row 1 its
    // view.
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
    // The document's main exchange must follow the new editor; a leftover from the memory device
    // would feed it the wrong data.
    EXPECT_EQ(h.doc.getMainExch(), getExch(2));

    plm();
    h.frame->rebuildViews();
    EXPECT_EQ(classes(*h.frame, 0), "CJedecView/CPlmWnd/CPlmHeader");
    auto* plmWnd = static_cast<CPlmWnd*>(rowEditor(h.frame->view(0)));
    // The PLM editor brings its own exchange object, so the document has to point into the current
    // window and not at one of the getExch() entries.
    EXPECT_EQ(h.doc.getMainExch(), &plmWnd->ownExch());

    // Takes effect at the next rebuild: the same PLM device now gets the JEDEC editor and header.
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
    // The preference matters only during the rebuild. Resetting it before the first fatal check
    // keeps it from leaking into other tests.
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
    // Word mode would normally widen the cells; the checks below show that the PLM editor keeps
    // one byte per cell and 40 cells per line regardless.
    devCtx().viewMode |= 4;  // word mode
    h.doc.setViewWidths();
    EXPECT_EQ(editor->core().getBytesPerCell(), 1);
    EXPECT_EQ(editor->core().cellsPerLine, 40);

    // Both the table and the main buffer get non-zero content first, so the command's effect on
    // one and not on the other is visible.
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
    // The second rebuild tests that the message reaches the view now in place and not one from the
    // first build; the editor is fetched only afterwards.
    h.frame->rebuildViews();
    CHexWnd* editor = rowEditor(h.frame->view(0));
    ASSERT_NE(editor, nullptr);
    // Starts from a different block, so finding 0x100 to 0x1FF later proves that the message moved
    // it.
    editor->selectRange(0, 15, false);
    // The two arguments are the first and last loaded byte, both inclusive.
    h.bridge.send(Receiver::MainView, BridgeMsg{UM_BUFFER_LOADED, 0x100, 0x1FF, {}, 0});
    auto r = editor->core().blockBytes();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 0x100);
    EXPECT_EQ(r->last, 0x1FF);
    EXPECT_EQ(editor->core().getCaretCell(), 0);

    h.frame->destroyFrame();
    // With the frame gone the send must return 0 at once and not call into a destroyed view.
    EXPECT_EQ(h.bridge.send(Receiver::MainView, BridgeMsg{UM_BUFFER_LOADED, 0, 1, {}, 0}), 0);
}

// The session's real file load under the recording double.
class LoadingSession : public RecordingSession {
public:
    int loadFile(const std::string& name, FileRange& range) override
    {
        // The qualified call bypasses the recording override, so the file is really read into the
        // buffers.
        return IProgrammerSession::loadFile(name, range);
    }
};

TEST_F(Views, WindowModeLoadMarksTheLoadedRange)
{
    installBuffersLayer();
    LoadingSession loading;  // outlives the harness, which puts the default back
    FrameHarness h;
    // Comes after the harness is built, so that this session is the one in force during the load.
    setProgrammerSession(&loading);
    std::vector<std::string> boxes;
    // Captures box texts instead of opening a box that would block the test; the first one also
    // explains a failed load.
    hooks().showBox = [&](const std::string& text, unsigned) { boxes.push_back(text); };
    selectFakeDevice({1, 0, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    CHexWnd* editor = rowEditor(h.frame->view(0));
    ASSERT_NE(editor, nullptr);

    TempDir dir;
    // 0x100 bytes fill addresses 0x100 to 0x1FF exactly, so 0x200 must stay untouched.
    const std::string path = dir.write("part.bin", std::string(0x100, '\x5A'));
    editor->selectRange(0, 15, false);  // a block, which the load moves
    // Away from zero, so the caret check at the end shows a real move.
    editor->core().caretCell = 40;
    CZelDocManager manager;  // the load dialog's record
    manager.options().format = FMT_BINARY;
    manager.options().from = 0x100;
    manager.options().to = 0x1FF;
    manager.options().offset = 0;
    manager.setAvailable(true);
    setDocManager(&manager);
    ASSERT_GE(h.doc.Serialize(false, path), 0) << (boxes.empty() ? "" : boxes.front());
    EXPECT_EQ(devCtx().mainBuf[0x100], 0x5A);
    EXPECT_EQ(devCtx().mainBuf[0x1FF], 0x5A);
    EXPECT_NE(devCtx().mainBuf[0x200], 0x5A);
    // The load must keep the existing view; the checks below go on using the same editor pointer.
    ASSERT_EQ(rowEditor(h.frame->view(0)), editor);
    auto r = editor->core().blockBytes();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 0x100);
    EXPECT_EQ(r->last, 0x1FF);
    EXPECT_EQ(editor->core().getCaretCell(), 0);
    EXPECT_TRUE(boxes.empty());
    // The manager is a local, so the global pointer to it is cleared before it goes out of scope.
    setDocManager(nullptr);
}

TEST_F(Views, SecondViewToggleAndTheRowsEditors)
{
    FrameHarness h;
    selectFakeDevice({6, 256, 0, 0, false, 0x2000});
    h.frame->rebuildViews();
    ASSERT_EQ(classes(*h.frame, 1), "CEepromHexView/CHexWnd/CHeaderWnd");
    CHexWnd* first = rowEditor(h.frame->view(0));

    // This command toggles the second view: the first call removes row 1 and the next one builds
    // it again, both without replacing the main editor.
    h.frame->onCommand(32829);
    EXPECT_EQ(classes(*h.frame, 1), "none");
    EXPECT_EQ(h.frame->getEditorWnd(1), nullptr);
    EXPECT_EQ(h.frame->getEditorWnd(0), first) << "the main view stays";

    h.frame->onCommand(32829);
    ASSERT_EQ(classes(*h.frame, 1), "CEepromHexView/CHexWnd/CHeaderWnd");
    CHexWnd* second = rowEditor(h.frame->view(1));
    EXPECT_EQ(h.frame->getEditorWnd(1), second);
    // The rebuilt view must be connected to the second memory's exchange again, and the document
    // must agree.
    EXPECT_EQ(second->core().dataExch(), getExch(1));
    EXPECT_EQ(h.doc.getSecondExch(), getExch(1));
    EXPECT_EQ(h.frame->getEditorWnd(0), first);
}

TEST_F(Views, ConsoleModeBuildsHiddenViewsThatNeverBlock)
{
    // Set before the harness is built, so the frame and its views come up in the hidden mode.
    g_consoleMode = true;
    std::vector<std::string> boxes;
    hooks().showBox = [&](const std::string& text, unsigned) { boxes.push_back(text); };
    FrameHarness h;
    selectFakeDevice({6, 256, 0, 0, false, 0x2000});
    h.frame->rebuildViews();
    ASSERT_EQ(classes(*h.frame, 0), "CMainHexView/CHexWnd/CHeaderWnd");
    ASSERT_EQ(classes(*h.frame, 1), "CEepromHexView/CHexWnd/CHeaderWnd");
    EXPECT_FALSE(h.frame->view(0)->isVisible());

    // A load names the reload file only; the refresh and a buffer-loaded
    // message return at once.
    EXPECT_EQ(h.doc.Serialize(false, "absent.bin"), 0);
    // The recording session logs its calls, so an empty list proves that no load was attempted.
    EXPECT_TRUE(h.session.named("loadFile").empty());
    h.doc.UpdateAllViews();
    h.bridge.send(Receiver::MainView, BridgeMsg{UM_BUFFER_LOADED, 0, 0xFF, {}, 0});
    // Runs anything the refresh left queued, so a box or modal dialog opened late would still be
    // caught below.
    h.drain();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(boxes.empty());
    g_consoleMode = false;
}

} // namespace
