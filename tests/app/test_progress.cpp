/*
 * Checks what a progress step returns and where its output goes: a bridge message in window mode,
 * a printed line on the console, a log message on the pipe in a gang run. A return of 0 lets the
 * operation go on and -1 stops it. That answer depends on shared state: the current generation,
 * its dialog, the abort flag and Ctrl+C. The early tests open and close generations by hand, while
 * the last lets a worker thread and a real dialog meet through two promises.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>

#include "app/app_state.h"
#include "app/progress.h"
#include "app/ui_bridge.h"
#include "common/hooks.h"
#include "common/messages.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/um_codes.h"
#include "platform/console_signals.h"
#include "tests/app/app_fixture.h"
#include "tests/support/capture.h"
#include "tests/support/pipe_listener.h"
#include "tests/support/temp_dir.h"
#include "ui/progress_dlg.h"
#include "ui/ui_helpers.h"

namespace {

// Window mode without a real frame: a receiver that records what arrives.
class Progress : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        setUiBridge(&bridge);
        installBridgeHooks();
        bridge.registerReceiver(Receiver::Frame, [this](const BridgeMsg& msg) -> intptr_t {
            received.push_back({msg.code, msg.wParam});
            return 0;
        });
    }
    void TearDown() override
    {
        // The bridge is a member of this fixture, so the global pointer to it is cleared before
        // the fixture dies.
        setUiBridge(nullptr);
        AppTest::TearDown();
    }
    // The dialog of a generation as the frame's SHOW handler registers it.
    uint64_t openDialog()
    {
        const uint64_t gen = progressState().beginGeneration();
        progressState().registerDialog(&dialog, gen);
        return gen;
    }

    ::UiBridge bridge;
    // Never shown by these tests; the progress state is only given its address.
    CProgressDlg dialog{false};
    std::vector<std::pair<unsigned, uintptr_t>> received;
};

TEST_F(Progress, WindowStepWithTheDialogOpenGoesOnAndPostsThePosition)
{
    openDialog();
    EXPECT_EQ(ReportProgress(50), 0);
    bridge.drain();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::make_pair(static_cast<unsigned>(UM_PROGRESS_POS), uintptr_t{50}));
}

TEST_F(Progress, WindowStepAfterTheDialogClosedAborts)
{
    openDialog();
    progressState().unregisterDialog(&dialog);  // Abort pressed
    // The generation is still open while its dialog is gone, and that pair means abort. The answer
    // lasts: the second step gets -1 too.
    EXPECT_EQ(ReportProgress(10), -1);
    EXPECT_EQ(ReportProgress(20), -1);
}

TEST_F(Progress, WindowStepWithoutAnyDialogGoesOn)
{
    // A script or autoprogramming step: no dialog was ever opened ...
    EXPECT_EQ(ReportProgress(10), 0);
    // ... nor after an earlier operation's dialog has come and gone.
    openDialog();
    progressState().unregisterDialog(&dialog);
    // Ending the scope is what separates this from a pressed Abort; without it the step at 30
    // would meet an open generation with a closed dialog.
    hooks().postMainFrame(UM_PROGRESS_SHOW, 0, 0);  // that operation's scope ended
    EXPECT_EQ(ReportProgress(30), 0);
}

TEST_F(Progress, PendingAbortIsTakenAndAborts)
{
    openDialog();
    RequestAbort();
    EXPECT_EQ(ReportProgress(40), -1);
    // Taking the request clears the flag, so one request stops one step: 40 gets -1, 41 gets 0.
    // The dialog stays registered, so the -1 comes from the flag alone.
    EXPECT_EQ(g_abortFlag.load(), 0);
    EXPECT_EQ(ReportProgress(41), 0);
}

TEST_F(Progress, LateDialogOfAnEarlierGenerationNeverAbortsALaterOperation)
{
    const uint64_t first = progressState().beginGeneration();
    hooks().postMainFrame(UM_PROGRESS_SHOW, 0, 0);  // the first operation ended before its dialog opened
    progressState().beginGeneration();              // a later operation, its dialog not open yet
    // The dialog carries the older number. If it counted for the current generation, its close
    // would look like Abort and the step at 6 would return -1.
    progressState().registerDialog(&dialog, first);  // the late open
    EXPECT_EQ(ReportProgress(5), 0);
    progressState().unregisterDialog(&dialog);       // and its close
    EXPECT_EQ(ReportProgress(6), 0);
}

TEST_F(Progress, ConsoleStepPrintsTheCommandAndPercent)
{
    g_consoleMode = true;
    setScriptCommand("read");
    StdoutCapture capture;
    EXPECT_EQ(ReportProgress(50), 0);
    EXPECT_EQ(capture.take(), "read 50%\r");
}

TEST_F(Progress, ConsoleStepsFailFromCtrlCOn)
{
    // The handler and its flags belong to the whole process, so the signal is raised in a child.
    // Exit code 10 means the step before it failed, 11 that a step after it did not.
    ChildResult child = runInChild([] {
        g_consoleMode = true;
        installConsoleSignals(&g_ctrlCPressed, &g_abortFlag);
        if (ReportProgress(1) != 0)
            return 10;
        std::raise(SIGINT);
        if (ReportProgress(2) != -1 || ReportProgress(3) != -1)
            return 11;
        return 0;
    });
    ASSERT_TRUE(child.exited) << child.out;
    EXPECT_EQ(child.exitCode, 0) << child.out;
}

TEST_F(Progress, GangStepIsALogLine)
{
    TempDir dir;
    ScopedEnv pipeDir("TAVIK_PIPE_DIR", dir.path().c_str());
    PipeListener listener(dir.path(), 4);
    ASSERT_TRUE(listener.start()) << listener.error();
    g_consoleMode = true;
    g_gangIndex = 4;
    CNamedPipe pipe("TavikPipe4");
    g_pipe = &pipe;
    setScriptCommand("read");
    StdoutCapture capture;
    EXPECT_EQ(ReportProgress(50), 0);
    EXPECT_EQ(capture.take(), "");
    ASSERT_TRUE(listener.waitFor(1, 3000));
    // The length keeps the closing zero in the comparison: the text has 12 characters, the message
    // 13 bytes.
    EXPECT_EQ(listener.messages()[0], std::string("log:read 50%\0", 13));
    g_pipe = nullptr;
}

// A worker opens the dialog, reports a step and ends its scope on the
// offscreen platform.
TEST_F(Progress, DialogOpensShowsTheStepAndCloses)
{
    FrameHarness harness;
    std::promise<void> stepped;
    std::promise<void> checked;
    std::thread worker([&] {
        BeginProgress("Reading", false, "27C256");
        ReportProgress(50);
        stepped.set_value();
        // Holds the scope open until the probe has read the dialog; the message after it closes
        // the dialog.
        checked.get_future().wait();
        hooks().postMainFrame(UM_PROGRESS_SHOW, 0, 0);
    });
    auto stepDone = stepped.get_future();
    // The dialog runs its own nested loop; the check runs inside it.
    QString percent, line1, line2;
    bool shown = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        CProgressDlg* dlg = progressState().dialog();
        // A zero wait only polls, so the UI thread stays free to handle the step's message. The
        // shown check keeps the promise from being set twice, which would throw.
        if (shown || !dlg || stepDone.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        auto* bar = qobject_cast<QProgressBar*>(findItem(dlg, 1004));
        if (!bar || bar->value() != 50 || qobject_cast<QLabel*>(findItem(dlg, 1006))->text().isEmpty())
            return;
        percent = qobject_cast<QLabel*>(findItem(dlg, 1005))->text();
        line1 = qobject_cast<QLabel*>(findItem(dlg, 1007))->text();
        line2 = qobject_cast<QLabel*>(findItem(dlg, 1006))->text();
        shown = true;
        checked.set_value();
    });
    probe.start(5);
    const bool closed = spinUntil([&] { return shown && progressState().dialog() == nullptr; }, 5000);
    probe.stop();
    // Without a sighting the worker still waits on this promise, and join() below would hang.
    if (!shown)
        checked.set_value();
    EXPECT_TRUE(closed);
    EXPECT_EQ(percent, QStringLiteral("50%"));
    EXPECT_EQ(line1, QStringLiteral("Reading"));
    EXPECT_EQ(line2, QStringLiteral("27C256"));
    worker.join();
    EXPECT_EQ(progressState().dialog(), nullptr);
}

} // namespace
