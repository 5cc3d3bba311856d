/*
 * Checks the message dialog from its size calculation up to real windows on the screen. The size
 * rule is tested with a measurer of fixed metrics, so its numbers don't depend on a font, while
 * the later tests show dialogs and read back their text, buttons and captions. The fixture loads a
 * small Russian table, and tests that expect translated texts set optLang to 1. Modal runs queue
 * their clicks on a zero timer first, because show() with arguments returns only after the dialog
 * has closed.
 */
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/lang.h"
#include "common/settings_vars.h"
#include "tests/ui/ui_test_util.h"
#include "ui/draw_target.h"
#include "ui/message_dlg.h"

namespace {

class MessageDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::resetUiState();
        loadLangDataFromBytes("\"Close\" \"Закрыть\"\n\"Continue\" \"Продолжить\"\n\"Warning\" \"Предупреждение\"\n"
                              "\"Information\" \"Информация\"\n\"Error\" \"Ошибка\"\n");
    }
    void TearDown() override { ui::resetUiState(); }
};

// Ignores the font and counts bytes, not characters, so it suits ASCII text only; a carriage
// return would count as 7 too.
class Fixed713 : public ITextMeasurer {
public:
    CUSize measure(const FontSpec*, const std::string& text) override
    {
        return {7 * static_cast<int32_t>(text.size()), 13};
    }
};

QPushButton* button(QWidget& dlg, int id) { return qobject_cast<QPushButton*>(findItem(&dlg, id)); }

TEST_F(MessageDlg, SizeRule)
{
    Fixed713 m;
    // The width is the widest line plus 100, and a trailing carriage return adds nothing: "a"
    // gives 7 + 100 = 107. The height is the measured lines plus the base 50 plus 30. The base
    // width of 300 doesn't enter the result.
    struct Case {
        std::vector<std::string> lines;
        QSize want;
    } cases[] = {
        {{"\r", "a\r", "\r", "b"}, {107, 26 + 50 + 30}},    // "a\n\nb" after the CRLF conversion
        {{"abcd", "", "x"}, {128, 39 + 50 + 30}},            // an empty line is the height of "G"
        {{"\r"}, {100, 80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::messageDlgSize(c.lines, m, QSize(300, 50)), c.want);
    EXPECT_EQ(ui::messageDlgText("a\n\nb"), "\r\na\r\n\r\nb");
}

TEST_F(MessageDlg, TextLinesAndHeight)
{
    CMessageDlg two;
    two.prepare(6, 0, "a\n\nb");
    two.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&two));
    QPlainTextEdit* edit = two.edit();
    EXPECT_EQ(edit->property("ctrlId").toInt(), 1027);
    EXPECT_TRUE(edit->isReadOnly());
    // The text becomes "\r\na\r\n\r\nb", whose three line breaks make four blocks: empty, "a",
    // empty, "b".
    EXPECT_EQ(edit->document()->blockCount(), 4);
    EXPECT_EQ(edit->document()->firstBlock().text(), "") << "the leading line break stays";
    EXPECT_EQ(edit->toPlainText(), "\na\n\nb");
    const int line = QFontMetrics(two.font()).height();
    // Only the two letters add their heights; the empty line is "\r" and adds nothing.
    EXPECT_EQ(two.height(), CMessageDlg::kInitialSize.height() + 2 * line + 30);
    EXPECT_EQ(edit->font().weight(), QFont::Medium);
    EXPECT_EQ(edit->font().pixelSize(), 16);
}

TEST_F(MessageDlg, ModesAndResults)
{
    optLang = 1;
    {
        CMessageDlg dlg;
        // The timer fires inside the event loop that show() starts below; clicking before that
        // call would find no open dialog.
        QTimer::singleShot(0, &dlg, [&] {
            EXPECT_TRUE(button(dlg, 1036)->isVisible());
            EXPECT_EQ(button(dlg, 1040)->text(), "Закрыть");
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            QCoreApplication::processEvents();
            writeShot(dlg, "messagedlg_continue.png");
            QTest::mouseClick(button(dlg, 1036), Qt::LeftButton);
        });
        EXPECT_EQ(dlg.show(5, 1, "The device is not blank.\nThe checksum is 0x1234.\nContinue anyway?"), 1);
        EXPECT_EQ(dlg.result(), 1036);
    }
    {
        CMessageDlg dlg;
        QTimer::singleShot(0, &dlg, [&] { QTest::mouseClick(button(dlg, 1040), Qt::LeftButton); });
        // show() tells only whether Continue was chosen, while result() keeps the id of the button
        // that ended the dialog.
        EXPECT_EQ(dlg.show(5, 1, "x"), 0);
        EXPECT_EQ(dlg.result(), 1040);
    }
    {
        CMessageDlg dlg;
        QTimer::singleShot(0, &dlg, [&] {
            EXPECT_FALSE(button(dlg, 1036)->isVisible());
            EXPECT_EQ(button(dlg, 1040)->text(), "OK");
            QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        EXPECT_EQ(dlg.show(6, 0, "x"), 0);
        // Escape leaves 2 here, not the 1040 of a click on the remaining button, though show()
        // returns 0 for both.
        EXPECT_EQ(dlg.result(), 2);
    }
}

TEST_F(MessageDlg, KindCaptions)
{
    optLang = 1;
    // Kinds 5, 6 and 7 have a translated caption; 128 and 0 leave the title empty.
    struct Case {
        int kind;
        const char* caption;
    } cases[] = {{5, "Предупреждение"}, {6, "Информация"}, {7, "Ошибка"}, {128, ""}, {0, ""}};
    for (const Case& c : cases) {
        CMessageDlg dlg;
        dlg.prepare(c.kind, 0, "x");
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.caption)) << c.kind;
    }
}

TEST_F(MessageDlg, StaysOnTheScreen)
{
    std::string text;
    // Each seventh line carries 240 letters and there are 300 lines, so the text presses against
    // the screen limit in both directions.
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 7) * 40, 'w') + "\n";
    CMessageDlg dlg;
    dlg.prepare(7, 0, text);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QSize screen = dlg.screen()->availableGeometry().size();
    EXPECT_LE(dlg.width(), screen.width());
    EXPECT_LE(dlg.height(), screen.height());
    // A range above zero shows that the text cut off by the height limit can still be scrolled to.
    EXPECT_GT(dlg.edit()->verticalScrollBar()->maximum(), 0);
}

}  // namespace
