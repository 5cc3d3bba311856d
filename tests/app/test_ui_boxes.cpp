// The toolkit's boxes and progress dialog in window mode, reached from a
// worker thread through the bridge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

#include "app/boxes.h"
#include "app/op_modal.h"
#include "app/op_thread.h"
#include "app/progress.h"
#include "app/ui_bridge.h"
#include "common/hooks.h"
#include "common/messages.h"
#include "common/um_codes.h"
#include "engine/engine_hooks.h"
#include "engine/op_shared.h"
#include "tests/app/app_fixture.h"
#include "ui/message_dlg.h"
#include "ui/progress_dlg.h"
#include "ui/table_static.h"
#include "ui/ui_helpers.h"
#include "ui/zel_message_box.h"

namespace {

// Wires a FrameHarness into the toolkit so that box requests made on a worker land on this thread.
// Each test hands serve() a blocking call and a callback that finds the open dialog by type, since
// the worker, stuck in its request, has no pointer to give out.
class UiBoxes : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        harness = std::make_unique<FrameHarness>();
        // The harness's frame is not created; create() registers it so.
        ui::setMainWindow(harness->frame.get());
        // The application's plain-box receiver.
        harness->bridge.registerReceiver(Receiver::App, [](const BridgeMsg& msg) -> intptr_t {
            // The mask keeps bits 4 to 7, where the MB_ icon styles sit, and drops the button
            // bits: MB_YESNO with MB_ICONQUESTION is 0x24 and becomes 0x20.
            if (msg.code == APP_SHOW_BOX)
                if (const auto* record = reinterpret_cast<const QuestionBoxRecord*>(msg.wParam))
                    runPlainBox(record->text, record->flags & 0xF0);
            return 0;
        });
        installProgressHooks();
        installBoxHooks();
    }
    void TearDown() override
    {
        // The reverse of SetUp's order: the frame goes while what the base fixture set up is still
        // there.
        harness.reset();
        AppTest::TearDown();
    }

    // Runs work on a worker while the UI thread serves it; act runs on the
    // UI thread (inside any modal loop) until it returns true.
    bool serve(const std::function<void()>& work, const std::function<bool()>& act)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        bool acted = false;
        QTimer probe;
        // A modal dialog's nested loop runs on this same thread and still delivers timers, so act
        // gets its turn even while a box blocks the code below. A false result means "not there
        // yet" and is tried again 5 ms later; after the first true, act is not called again.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!acted)
                acted = act();
        });
        probe.start(5);
        const bool finished = spinUntil([&] { return done.load(); }, 10000);
        probe.stop();
        // A worker waiting for an answer to an open box would make join() wait forever. Closing
        // the dialogs lets its call return, so a timeout ends as a failed expectation and not as a
        // hang.
        if (!finished)
            closeEverything();
        // Besides ending the thread, the join makes the plain variables written by work readable
        // by the test afterwards.
        worker.join();
        // Both are needed: a call that returned without act succeeding means the expected box was
        // never seen.
        return finished && acted;
    }

    static void closeEverything()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->done(2);
    }

    // Returns the first visible top-level widget of type T, or null. Null is normal on early
    // ticks, before the worker's request has opened its box, so callers return false and are
    // polled again.
    template <typename T>
    static T* shown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                return t;
        return nullptr;
    }

    // Only visible buttons count, and the text must match exactly; returns null when no button
    // fits.
    static QPushButton* buttonWithText(QWidget* w, const QString& text)
    {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == text)
                return b;
        return nullptr;
    }

    std::unique_ptr<FrameHarness> harness;
};

// The whole start-up, without the frame harness.
class UiBoxesStart : public AppTest {};

TEST_F(UiBoxesStart, FrameIsTheMainWindowWhileItExists)
{
    auto h = std::make_unique<AppHarness>();
    ASSERT_TRUE(h->start());
    ASSERT_NE(h->app->frame(), nullptr);
    EXPECT_EQ(ui::mainWindow(), h->app->frame());
    EXPECT_EQ(GetModalParent(), h->app->frame());
    // Destroying the harness takes the frame with it, so the next check shows that the toolkit's
    // main window pointer is cleared and not left dangling.
    h.reset();
    EXPECT_EQ(ui::mainWindow(), nullptr);
}

TEST_F(UiBoxes, ConfirmShowsAYesNoBox)
{
    // A value confirm() is not expected to give, so an answer that was never written cannot pass
    // for the 0 of "No".
    int answer = -5;
    QString title;
    QStringList texts;
    EXPECT_TRUE(serve([&] { answer = confirm("Erase the device?"); },
                      [&] {
                          CZelMessageBox* box = shown<CZelMessageBox>();
                          if (!box)
                              return false;
                          title = box->windowTitle();
                          // The box has three button slots and hides the unused ones; collecting
                          // just the visible texts also proves that the third stays hidden.
                          for (int i = 0; i < 3; ++i)
                              if (box->button(i)->isVisible())
                                  texts << box->button(i)->text();
                          // Checked before the click, because the box may be gone once its loop
                          // ends.
                          EXPECT_EQ(box->parentWidget(), harness->frame.get());
                          box->button(1)->click();
                          return true;
                      }));
    EXPECT_EQ(title, "Confirmation");
    EXPECT_EQ(texts, (QStringList{"Yes", "No"}));
    EXPECT_EQ(answer, 0);
}

TEST_F(UiBoxes, TableBoxAnswersWithItsButton)
{
    CUDrawList table;
    table.addRow(new CUCellRow("Address", "Buffer", "Device"));
    table.addRow(new CUCellRow("0010", "FF", "7F"));
    // The record points to the table instead of holding it. Both live on this stack, which is
    // sound because serve() joins the worker before it returns.
    TableBoxRecord record{"Differences", &table, MB_YESNOCANCEL};
    intptr_t answer = 0;
    EXPECT_TRUE(serve([&] { answer = hooks().sendMainFrame(UM_TABLE_BOX, reinterpret_cast<uintptr_t>(&record), 0); },
                      [&] {
                          CZelMessageBox* box = shown<CZelMessageBox>();
                          if (!box)
                              return false;
                          // Comparing addresses shows that the box displays the caller's own
                          // table, not a copy.
                          EXPECT_EQ(box->tableStatic()->table(), &table);
                          EXPECT_EQ(box->windowTitle(), "Differences");
                          box->button(1)->click();  // No
                          return true;
                      }));
    EXPECT_EQ(answer, IDNO);
}

TEST_F(UiBoxes, MessageBoxHasTheKindCaption)
{
    // The record carries no caption string, so the title checked below has to be chosen on the
    // receiving side.
    MessageBoxRecord record{"Check sum 1234", 1, 5};
    intptr_t answer = -1;
    QString title;
    // This code takes its record in the third argument with the second zero, the opposite of
    // UM_TABLE_BOX.
    EXPECT_TRUE(serve([&] { answer = hooks().sendMainFrame(UM_MESSAGE_BOX, 0, reinterpret_cast<intptr_t>(&record)); },
                      [&] {
                          CMessageDlg* dlg = shown<CMessageDlg>();
                          if (!dlg)
                              return false;
                          title = dlg->windowTitle();
                          buttonWithText(dlg, "Continue")->click();
                          return true;
                      }));
    EXPECT_EQ(title, "Warning");
    EXPECT_EQ(answer, 1);
}

TEST_F(UiBoxes, ReportShowsOnePlainBoxAndWaitsForIt)
{
    int boxes = 0;
    QString title, text;
    QWidget* parent = nullptr;
    EXPECT_TRUE(serve([&] { Report(0, 7, "x"); },
                      [&] {
                          QMessageBox* box = shown<QMessageBox>();
                          if (!box)
                              return false;
                          ++boxes;
                          title = box->windowTitle();
                          text = box->text();
                          parent = box->parentWidget();
                          box->button(QMessageBox::Ok)->click();
                          return true;
                      }));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(title, "Tavik Quillon");
    EXPECT_EQ(text, "x");
    EXPECT_EQ(parent, harness->frame.get());

    // Inside a dialog run through RunModal, that dialog is the box's parent.
    QDialog outer(harness->frame.get());
    QWidget* innerParent = nullptr;
    // Queued before RunModal() starts, so it fires inside that call's event loop, when outer is
    // already the active modal dialog. The inner serve() then pumps events one level deeper.
    QTimer::singleShot(0, &outer, [&] {
        serve([&] { Report(0, 7, "inner"); },
              [&] {
                  QMessageBox* box = shown<QMessageBox>();
                  if (!box)
                      return false;
                  innerParent = box->parentWidget();
                  box->button(QMessageBox::Ok)->click();
                  return true;
              });
        // Ends the outer loop; without it RunModal() below would not return.
        outer.done(1);
    });
    RunModal(outer);
    EXPECT_EQ(innerParent, &outer);
}

TEST_F(UiBoxes, ProgressDialogShowsTheStepAndAbortStops)
{
    // Connects the engine's hook to the application's BeginProgress, so that the scope opened on
    // the worker brings up the real dialog.
    engineHooks().BeginProgress = [](const char* caption, bool noCancel, const char* title) {
        BeginProgress(caption, noCancel, title);
    };
    QString percent, line1, line2;
    int second = 0;
    // Turns false only after the scope's destructor has returned, which shows that closing an
    // operation whose dialog is already gone does not block.
    bool foundAfterClose = true;
    EXPECT_TRUE(serve(
        [&] {
            {
                OperationScope scope(0, 100, "Reading...", false, "27C256");
                progressReset();
                ReportProgress(37);
                // Wait until the UI side pressed Abort.
                while (progressState().dialog())
                    std::this_thread::yield();
                // The -1 is how a running operation learns of the abort: the next progress report
                // after it returns -1, and the caller is expected to stop.
                second = ReportProgress(38);
            }
            foundAfterClose = false;
        },
        [&] {
            CProgressDlg* dlg = progressState().dialog();
            if (!dlg || !dlg->isVisible())
                return false;
            auto* pct = qobject_cast<QLabel*>(findItem(dlg, 1005));
            auto* device = qobject_cast<QLabel*>(findItem(dlg, 1006));
            // The dialog can be visible before its labels are filled. Waiting for both the
            // percentage and the device text avoids reading a half-updated dialog.
            if (pct->text() != "37%" || device->text().isEmpty())
                return false;
            // The texts are copied out before the click, since aborting takes the dialog away.
            percent = pct->text();
            line1 = qobject_cast<QLabel*>(findItem(dlg, 1007))->text();
            line2 = device->text();
            EXPECT_EQ(dlg->parentWidget(), harness->frame.get());
            qobject_cast<QPushButton*>(findItem(dlg, 2))->click();
            return true;
        }));
    EXPECT_EQ(percent, "37%");
    EXPECT_EQ(line1, "Reading...");
    EXPECT_EQ(line2, "27C256");
    EXPECT_EQ(second, -1);
    // The scope's close found no dialog: nothing is registered, nothing shows.
    harness->drain();
    EXPECT_FALSE(foundAfterClose);
    EXPECT_EQ(progressState().dialog(), nullptr);
    EXPECT_EQ(shown<CProgressDlg>(), nullptr);
}

TEST_F(UiBoxes, RunOperationModalHandsTheResultToAThreadDlg)
{
    // Adds 40 to the operation's result when it closes. The 43 returned for an operation yielding
    // 3 therefore proves that the dialog's own done() code comes back, not the raw result.
    struct Waiter : ThreadDlg {
        Waiter() : ThreadDlg(150, nullptr) {}
        void onOperationDone(int result) override
        {
            got = result;
            done(40 + result);
        }
        int got = -100;
    };
    // Both modal runs below hand their work to this thread, so it is started before the first and
    // stopped after the second.
    StartOperationThread();
    Waiter waiter;
    EXPECT_EQ(RunOperationModal(&waiter, [] { return 3; }), 43);
    EXPECT_EQ(waiter.got, 3);

    // This dialog has no handler for the result, so RunOperationModal() returns the operation's 7
    // unchanged.
    CEdgeDlg plain(150, nullptr);
    EXPECT_EQ(RunOperationModal(&plain, [] { return 7; }), 7);
    StopOperationThread();
}

} // namespace
