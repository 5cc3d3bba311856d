// The read range, encrypt-file name and programmer test dialogs.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/messages.h"
#include "common/settings_vars.h"
#include "engine/gui/small_dlgs.h"
#include "tests/support/tone_recorder.h"
#include "tests/ui/ui_test_util.h"
#include "tests/ui/xlist_fixtures.h"
#include "ui/digit_edit.h"
#include "ui/file_chooser.h"

namespace {

// Clears the shared UI state and the global abort flag around each test, because the dialogs
// report through them and one test's Escape would otherwise show up in the next. The tests wait
// for a dialog to become active, drive it with key events and clicks, and then check the caller's
// variables. Item 1 accepts a dialog and item 2 cancels it.
class SmallDlgs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::resetUiState();
        g_abortFlag = 0;
    }
    void TearDown() override
    {
        ui::resetUiState();
        g_abortFlag = 0;
    }
};

TEST_F(SmallDlgs, ReadParamsTakesOnlyHexDigitsAndX)
{
    struct Case {
        const char* typed;
        const char* kept;
    };
    // A rejected character is dropped and typing goes on, so "1g2" leaves "12". Only the
    // lower-case x passes: "0XFFff" becomes "0FFff", and the case of the hex digits is kept.
    for (const Case& c : {Case{"0x1F", "0x1F"}, Case{"1g2", "12"}, Case{"-5", "5"}, Case{"a b", "ab"},
                          Case{"0XFFff", "0FFff"}}) {
        SCOPED_TRACE(c.typed);
        std::vector<std::string> texts = {"0", "0x7FFF"};
        CReadParamsDlg dlg(texts, "Read EEPROM");
        waitActive(dlg);
        EXPECT_EQ(dlg.windowTitle(), "Read EEPROM");
        EXPECT_EQ(dlg.fromEdit()->text(), "0");
        EXPECT_EQ(dlg.toEdit()->text(), "0x7FFF");
        // The constructor has filled the field with "0", which would otherwise mix with the typed
        // keys.
        dlg.fromEdit()->clear();
        QTest::keyClicks(dlg.fromEdit(), c.typed);
        EXPECT_EQ(dlg.fromEdit()->text(), c.kept);
        qobject_cast<QPushButton*>(findItem(&dlg, 1))->click();
        EXPECT_EQ(dlg.result(), 1);
        // Accepting writes both fields back into the caller's vector, the untouched second one
        // included.
        EXPECT_EQ(texts, (std::vector<std::string>{c.kept, "0x7FFF"}));
    }
}

TEST_F(SmallDlgs, ReadParamsCancelKeepsTheTexts)
{
    std::vector<std::string> texts = {"10", "20"};
    // An empty title makes the dialog fall back to its own, "Read params".
    CReadParamsDlg dlg(texts, "");
    waitActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Read params");
    EXPECT_EQ(dlg.property("dialogId").toInt(), 212);
    QTest::keyClicks(dlg.toEdit(), "5");
    writeShot(dlg, "read_params.png");
    qobject_cast<QPushButton*>(findItem(&dlg, 2))->click();
    EXPECT_EQ(texts, (std::vector<std::string>{"10", "20"}));
}

TEST_F(SmallDlgs, FileNameBrowsesThroughTheChooser)
{
    std::vector<ui::FileRequest> asked;
    // Replaces the real file dialog: it records the request and answers at once with a fixed path.
    ui::setFileChooser([&](const ui::FileRequest& r, std::string& path) {
        asked.push_back(r);
        path = "/data/keys/array.enc";
        return true;
    });
    std::string path = "old.enc";
    CFileNameDlg dlg(path);
    waitActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Encrypt array file");
    EXPECT_EQ(dlg.topInset(), 8);
    EXPECT_EQ(dlg.fileEdit()->text(), "old.enc");
    dlg.browseButton()->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].defaultExt, "enc");
    EXPECT_EQ(asked[0].filter, "Encrypt File (*.enc)|*.enc|All files(*.*)|*.*||");
    EXPECT_EQ(dlg.fileEdit()->text(), "/data/keys/array.enc");
    EXPECT_EQ(path, "old.enc");  // only OK takes it
    writeShot(dlg, "file_name.png");
    qobject_cast<QPushButton*>(findItem(&dlg, 1))->click();
    EXPECT_EQ(path, "/data/keys/array.enc");
}

TEST_F(SmallDlgs, TestDialogShowsTheResult)
{
    struct Case {
        int result;
        const char* text;
        int okTones;
    };
    // Only 0 counts as success, so the positive 3 must read as an error just like -1.
    for (const Case& c : {Case{0, "Test - Ok", 1}, Case{-1, "Test - Err", 0}, Case{3, "Test - Err", 0}}) {
        SCOPED_TRACE(c.result);
        ToneRecorder tones;
        optSound = 1;
        AbortDlg dlg;
        waitActive(dlg);
        EXPECT_EQ(dlg.windowTitle(), "Internal programmer test");
        EXPECT_EQ(dlg.statusText()->text(), "Test execution...");
        EXPECT_EQ(dlg.button()->text(), "Abort");
        dlg.onOperationDone(c.result);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.statusText()->text(), c.text);
        EXPECT_EQ(dlg.button()->text(), "Close");
        // The tone with first value 800 marks success. The count is reduced to 0 or 1, so the test
        // does not depend on how many such tones are played.
        int ok = 0;
        for (const auto& t : tones.tones())
            ok += t.first == 800;
        EXPECT_EQ(ok > 0 ? 1 : 0, c.okTones);
        if (c.result == 0)
            writeShot(dlg, "abort_test_ok.png");
        QTest::keyClick(&dlg, Qt::Key_Escape);  // after the test: closes
        EXPECT_FALSE(dlg.isVisible());
    }
}

TEST_F(SmallDlgs, AbortWhileRunningRequestsAndClosesOnDone)
{
    AbortDlg dlg;
    waitActive(dlg);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());  // Esc while running aborts, the dialog stays
    EXPECT_TRUE(dlg.aborted());
    EXPECT_EQ(g_abortFlag.load(), 1);
    dlg.button()->click();
    EXPECT_TRUE(dlg.isVisible());
    // After an abort request the end of the operation closes the dialog by itself, whereas without
    // one it stays open to show the result.
    dlg.onOperationDone(-1);
    EXPECT_FALSE(dlg.isVisible());
}

} // namespace
