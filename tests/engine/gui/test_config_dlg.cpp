// The configuration editors against the simulator behind the real link.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/config_cmds.h"
#include "engine/gui/config_dlg.h"
#include "engine/gui/dialog_runner_gui.h"
#include "tests/engine/engine_fixture.h"
#include "tests/ui/ui_test_util.h"
#include "tests/ui/xlist_fixtures.h"
#include "ui/help.h"
#include "ui/image_button.h"

namespace {

using enginetest::Bytes;

// The tests start from the pic6 profile with a model built from its configuration buffer: three
// rows, both bytes FF.
class ConfigDlg : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ui::resetUiState();
        use("pic6");
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // half-built model.
        ASSERT_EQ(buildConfigRows(model), 0);
    }
    // Undone in the reverse order of SetUp, the user interface before the engine below it.
    void TearDown() override
    {
        ui::resetUiState();
        EngineTest::TearDown();
    }
    // Adds a fault rule to the simulator. On a parse error the assertion leaves only this helper:
    // the test is marked failed but carries on without the rule.
    void rule(const std::string& text)
    {
        progsim::Rule r;
        std::string error;
        ASSERT_TRUE(progsim::parseRule(text, &r, &error)) << error;
        port->core.addRule(r);
    }
    // Several passes, because handling one event can queue another.
    static void pump()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    std::string hex(const CConfigurationEditDlg& dlg) const { return dlg.hexText()->text().toStdString(); }

    ConfigRowModel model;
};

TEST_F(ConfigDlg, ControlsAndTexts)
{
    CConfigurationEditDlg dlg(model);
    waitActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Configuration bits");
    EXPECT_EQ(dlg.property("dialogId").toInt(), 143);
    EXPECT_EQ(dlg.topInset(), 45);
    ASSERT_EQ(dlg.list()->getItemCount(), 3);
    EXPECT_EQ(dlg.list()->cellText(0, 0), "Oscillator");
    EXPECT_EQ(dlg.list()->cellText(0, 1), "RC");  // 0xFF: value 3
    EXPECT_EQ(hex(dlg), "FFFF");
    EXPECT_EQ(dlg.readButton()->property("ctrlId").toInt(), 1030);
    EXPECT_EQ(dlg.programButton()->property("ctrlId").toInt(), 1031);
    EXPECT_TRUE(dlg.readButton()->hasImage());
    EXPECT_TRUE(dlg.programButton()->hasImage());
    EXPECT_EQ(dlg.readButton()->toolTip(), "Read configuration");
    EXPECT_EQ(dlg.programButton()->toolTip(), "Program configuration");
    int topic = 0;
    // The handler holds a reference to the local topic, so the key press has to happen within this
    // test.
    ui::setHelpHandler([&](int t) { topic = t; });
    QTest::keyClick(&dlg, Qt::Key_F1);
    EXPECT_EQ(topic, 41);
    writeShot(dlg, "config_bits.png");
}

TEST_F(ConfigDlg, ChoiceAndByteFieldChangesReachTheBufferAndTheHexText)
{
    ConfigRow field;
    field.name = "User byte";
    field.kind = ConfigRowKind::Edit;
    // Counted from 1: the edit below lands in cfgBuf[1], the second byte.
    field.firstByte = 2;
    field.count = 1;
    field.text = "FF";
    // Added before the dialog is built, so that it shows up as the fourth row, index 3.
    model.rows.push_back(field);
    CConfigurationEditDlg dlg(model);
    waitActive(dlg);
    CXListCtrl* grid = dlg.list();
    grid->selectRow(0);
    grid->setFocus();
    // The oscillator sits in the low two bits. Stepping right from 3 wraps to 0, so FF becomes FC
    // and the other six bits stay.
    QTest::keyClick(grid, Qt::Key_Right);  // RC -> LP
    pump();
    EXPECT_EQ(devCtx().cfgBuf[0], 0xFC);
    EXPECT_EQ(hex(dlg), "FCFF");

    grid->selectRow(3);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);  // into the edit
    // The cell editor is reached through the focus, so it must be open and focused by now; the
    // checks below stop the test if it is not.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr);
    // Selects the old "FF", so that the typed digits replace it instead of being added to it.
    line->selectAll();
    QTest::keyClicks(editor, "3C");
    QTest::keyClick(editor, Qt::Key_Return);
    pump();
    EXPECT_EQ(devCtx().cfgBuf[1], 0x3C);
    EXPECT_EQ(hex(dlg), "FC3C");
    dlg.okButton()->click();
    EXPECT_EQ(model.rows[0].value, 0u);
    EXPECT_EQ(model.rows[3].text, "3C");
}

TEST_F(ConfigDlg, ReadRefreshesTheRowsOrKeepsThemOnFailure)
{
    // F9 ends in binary 001: the low two bits give oscillator value 1, and the cleared bit 2 turns
    // the watchdog off.
    device().config = {0xF9, 0x3F};  // XT, watchdog off
    CConfigurationEditDlg dlg(model);
    waitActive(dlg);
    dlg.readButton()->click();
    EXPECT_EQ(okTones(), 1);
    EXPECT_EQ(dlg.list()->cellText(0, 1), "XT");
    EXPECT_EQ(dlg.list()->cellText(1, 1), "Off");
    EXPECT_EQ(hex(dlg), "F93F");

    // The device now holds something else, so a read that wrongly took effect would show RC
    // instead of XT.
    device().config = {0xFF, 0xFF};
    // The simulator stays silent on the read, which makes the second click fail.
    rule("silence on=read nth=1");
    dlg.readButton()->click();
    EXPECT_GE(errorTones(), 1);
    EXPECT_EQ(dlg.list()->cellText(0, 1), "XT");
    EXPECT_EQ(model.rows[0].value, 1u);
}

TEST_F(ConfigDlg, ProgramWritesTheConfigurationAfterTheQuestion)
{
    CConfigurationEditDlg dlg(model);
    waitActive(dlg);
    dlg.list()->selectRow(0);
    dlg.list()->setFocus();
    QTest::keyClick(dlg.list(), Qt::Key_Right);
    pump();
    // No answer is queued, so the fixture says yes to the question and the write goes ahead.
    dlg.programButton()->click();
    EXPECT_FALSE(shown("message").empty());
    ASSERT_FALSE(requests(true, 0x30).empty());
    // FC comes from the step RC to LP; the second byte was not edited and is written back as FF.
    EXPECT_EQ(device().config, (Bytes{0xFC, 0xFF}));
}

TEST_F(ConfigDlg, BusyLinkRefusesTheButtons)
{
    device().config = {0xF9, 0x3F};
    // The second argument is asked whether the link may be used; false makes both buttons refuse.
    CConfigurationEditDlg dlg(model, [] { return false; });
    waitActive(dlg);
    dlg.readButton()->click();
    dlg.programButton()->click();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(errorTones(), 2);
    // A read would have brought F9 and shown XT, so RC proves that the rows were left alone.
    EXPECT_EQ(dlg.list()->cellText(0, 1), "RC");
}

TEST_F(ConfigDlg, CancelThroughTheCommandLeavesTheBufferAsItWas)
{
    devCtx().cfgBuf[0] = 0xF9;
    const std::vector<uint8_t> before = devCtx().cfgBuf;
    CDialogRunner runner;
    uint8_t during = 0;
    runner.setObserver([&during](QDialog& d) {
        // Only queued here: the work runs from the event loop once the dialog is up, and is
        // dropped if the dialog dies first.
        QTimer::singleShot(0, &d, [&d, &during] {
            auto& dlg = static_cast<CConfigurationEditDlg&>(d);
            dlg.list()->selectRow(0);
            dlg.list()->setFocus();
            QTest::keyClick(dlg.list(), Qt::Key_Right);
            // Two steps take the low two bits from 1 through 2 to 3, so F9 becomes FB.
            QTest::keyClick(dlg.list(), Qt::Key_Right);
            during = devCtx().cfgBuf[0];
            dlg.cancelButton()->click();
        });
    });
    // The hook keeps a plain pointer to this local runner, so the command has to finish before the
    // test returns.
    engineHooks().dialogRunner = &runner;
    ASSERT_EQ(cmdConfiguration(), 0);
    EXPECT_EQ(during, 0xFB);  // XT -> HS while the dialog ran
    EXPECT_EQ(devCtx().cfgBuf, before);
}

TEST_F(ConfigDlg, DeviceCodeEditorShowsTheLowThreeBits)
{
    // FD ends in binary 101, which is the 5 expected below.
    devCtx().cfgBuf[0] = 0xFD;
    ConfigRowModel code;
    buildDeviceCodeRows(code);
    CConf1801 dlg(code);
    waitActive(dlg);
    ASSERT_EQ(dlg.list()->getItemCount(), 1);
    EXPECT_EQ(dlg.list()->cellText(0, 0), "Device Code");
    EXPECT_EQ(dlg.list()->cellText(0, 1), "5");
    // Eight choices, one for each value that three bits can hold.
    EXPECT_EQ((*dlg.list()->getRowCells(0))[1].values->size(), 8);
    writeShot(dlg, "conf1801.png");
}

} // namespace
