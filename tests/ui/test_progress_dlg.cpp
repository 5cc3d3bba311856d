/*
 * Drives the progress dialog through its setters and its ways of closing, and reads the result
 * from child widgets found by id. Stopping an operation takes two signals: the dialog ends with
 * result 2, and a request is left for TakeAbortRequest() to collect. That request lives outside
 * the dialog, so the fixture collects it before and after each test to keep one test from seeing
 * another's. The last test covers ThreadDlg, whose subclasses turn an operation's result into the
 * dialog's own.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/lang.h"
#include "common/messages.h"
#include "common/settings_vars.h"
#include "tests/ui/ui_test_util.h"
#include "ui/progress_dlg.h"

namespace {

class ProgressDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::resetUiState();
        TakeAbortRequest();
    }
    void TearDown() override
    {
        ui::resetUiState();
        TakeAbortRequest();
    }
};

// The id must belong to a QLabel, because the result of the cast is used at once.
QString text(QWidget& dlg, int id) { return qobject_cast<QLabel*>(findItem(&dlg, id))->text(); }
QProgressBar* bar(QWidget& dlg) { return qobject_cast<QProgressBar*>(findItem(&dlg, 1004)); }
QPushButton* abortButton(QWidget& dlg) { return qobject_cast<QPushButton*>(findItem(&dlg, 2)); }

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper, not
// the test that called it.
void showAndWait(QDialog& dlg)
{
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
}

TEST_F(ProgressDlg, PercentTextAndBar)
{
    // A position above 100 is held at 100 in both the text and the bar, as the 150 case shows.
    struct Case {
        int pos;
        const char* text;
        int bar;
    } cases[] = {{0, "0%", 0}, {37, "37%", 37}, {99, "99%", 99}, {100, "100%", 100}, {150, "100%", 100}};
    for (const Case& c : cases)
        EXPECT_EQ(ui::percentText(c.pos), c.text) << c.pos;

    CProgressDlg dlg(false);
    EXPECT_EQ(dlg.property("dialogId").toInt(), 133);
    showAndWait(dlg);
    EXPECT_EQ(text(dlg, 1005), "") << "no placeholder";
    EXPECT_EQ(text(dlg, 1006), "");
    EXPECT_EQ(text(dlg, 1007), "");
    for (const Case& c : cases) {
        dlg.setPos(c.pos);
        EXPECT_EQ(text(dlg, 1005), c.text);
        EXPECT_EQ(bar(dlg)->value(), c.bar);
    }
    // Moves back from 100 to 37, so the position may fall as well as rise.
    dlg.setPos(37);
    QString caption = "Reading...";
    dlg.setCaption(caption);
    dlg.setTitle("27C256");
    caption = "changed";  // the dialog keeps its own copy
    EXPECT_EQ(text(dlg, 1007), "Reading...");
    EXPECT_EQ(text(dlg, 1006), "27C256");
    EXPECT_EQ(dlg.windowTitle(), "Progress");
    EXPECT_TRUE(abortButton(dlg)->isDefault());
    writeShot(dlg, "progress_37.png");
}

TEST_F(ProgressDlg, AbortAndCaptionTranslated)
{
    loadLangDataFromBytes("\"Abort\" \"Прервать\"\n\"Progress\" \"Выполнение\"\n");
    // Both the table and the language are set before the dialog is constructed.
    optLang = 1;
    CProgressDlg dlg(false);
    showAndWait(dlg);
    EXPECT_EQ(abortButton(dlg)->text(), "Прервать");
    EXPECT_EQ(dlg.windowTitle(), "Выполнение");
}

TEST_F(ProgressDlg, NoCancelCannotBeClosed)
{
    // With true there is no way out for the user: Escape, close() and reject() leave the dialog
    // open and record no stop request. Only the program's own done() ends it.
    CProgressDlg dlg(true);
    showAndWait(dlg);
    EXPECT_FALSE(abortButton(dlg)->isVisible());
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    dlg.reject();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(TakeAbortRequest(), 0);
    dlg.setCaption("Programming...");
    dlg.setTitle("AT89C51");
    dlg.setPos(64);
    writeShot(dlg, "progress_nocancel.png");
    dlg.done(1);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 1);
}

TEST_F(ProgressDlg, AbortRequestsTheStop)
{
    struct Case {
        const char* how;
    } cases[] = {{"button"}, {"escape"}, {"close"}};
    for (const Case& c : cases) {
        CProgressDlg dlg(false);
        // Queued before exec(), which blocks until one of the three actions closes the dialog.
        QTimer::singleShot(0, &dlg, [&] {
            if (std::string(c.how) == "button")
                QTest::mouseClick(abortButton(dlg), Qt::LeftButton);
            else if (std::string(c.how) == "escape")
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.close();
        });
        EXPECT_EQ(dlg.exec(), 2) << c.how;
        // Collecting the request here also clears the way for the next case, so each way of
        // closing has to raise its own.
        EXPECT_EQ(TakeAbortRequest(), 1) << c.how;
    }
}

TEST_F(ProgressDlg, ResizeKeepsTheLayout)
{
    CProgressDlg dlg(false);
    showAndWait(dlg);
    // The nominal size gives way to the layout's minimum where the fonts need more room.
    EXPECT_EQ(dlg.size(), ui::dialogUnits(237, 106).expandedTo(dlg.minimumSizeHint()));
    // QRect::right() and bottom() lie one pixel inside the true edge, so the distances are one too
    // large. Both measurements carry the same extra pixel, and the comparison holds.
    auto corner = [&] {
        QPushButton* button = abortButton(dlg);
        const QRect b(button->mapTo(&dlg, QPoint(0, 0)), button->size());
        return QPoint(dlg.width() - b.right(), dlg.height() - b.bottom());
    };
    // mapTo() brings the position into dialog coordinates even if the widget sits inside another
    // container.
    auto offCentre = [&](int id) {
        QWidget* w = findItem(&dlg, id);
        const QRect r(w->mapTo(&dlg, QPoint(0, 0)), w->size());
        return QPoint(r.center().x() - dlg.width() / 2, r.center().y() - dlg.height() / 2);
    };
    const QPoint before = corner();
    const QPoint line1 = offCentre(1007), pct = offCentre(1005), barPos = offCentre(1004);
    // The corner moves by 200 and 120 but the centre by only 100 and 60, so a widget anchored to
    // the wrong one is noticed.
    dlg.resize(dlg.width() + 200, dlg.height() + 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(corner(), before);
    // Centred: the group moves with the centre (within a pixel of rounding).
    for (auto [id, was] : {std::pair{1007, line1}, {1005, pct}, {1004, barPos}}) {
        const QPoint now = offCentre(id);
        EXPECT_LE(std::abs(now.x() - was.x()), 1) << id;
        EXPECT_LE(std::abs(now.y() - was.y()), 1) << id;
    }
}

TEST_F(ProgressDlg, ThreadDlgTakesTheResult)
{
    struct Waiter : ThreadDlg {
        Waiter() : ThreadDlg(150, nullptr) {}
        void onOperationDone(int result) override { done(result + 10); }
    } waiter;
    // Calling through the base pointer proves that the override is reached virtually: 5 comes out
    // as 5 + 10 = 15.
    ThreadDlg* base = &waiter;
    QTimer::singleShot(0, &waiter, [&] { base->onOperationDone(5); });
    EXPECT_EQ(waiter.exec(), 15);
    ThreadDlg plain(150, nullptr);
    plain.onOperationDone(3);  // does nothing
    EXPECT_EQ(plain.property("dialogId").toInt(), 150);
}

}  // namespace
