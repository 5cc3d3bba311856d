/*
 * Sends command numbers to the frame of a started application and checks where each one ends up:
 * on the operation thread, on the UI thread, in the script host or nowhere. The harness session
 * records its calls with name, argument and thread, and the tests compare that record. Queued
 * commands run on another thread, so a test waits for the recorded call before it reads the
 * result. Messages to the frame are drained first, and leftovers of the start-up are cleared where
 * they would blur the count.
 */
#include <gtest/gtest.h>

#include <QEvent>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/dialog_hooks.h"
#include "app/main_frame.h"
#include "app/op_thread.h"
#include "app/script_host.h"
#include "app/ui_bridge.h"
#include "app/zel_app.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/run_mode.h"
#include "common/um_codes.h"
#include "tests/app/app_fixture.h"

namespace {

class Routing : public AppTest {};

TEST_F(Routing, DeviceCommandsRunOnTheOperationThreadAndDialogsOnTheUiThread)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    h.app->frame()->onCommand(32786);
    h.app->frame()->onCommand(32811);
    // Only the read has to be waited for; the encrypt command runs on this very thread.
    ASSERT_TRUE(h.session.waitFor("cmdReadDevice", 60000));
    const auto read = h.session.named("cmdReadDevice");
    const auto encrypt = h.session.named("cmdProgramEncrypt");
    ASSERT_EQ(encrypt.size(), 1u);
    EXPECT_EQ(read[0].thread, operationThread().workerId());
    EXPECT_NE(read[0].thread, std::this_thread::get_id());
    EXPECT_EQ(encrypt[0].thread, std::this_thread::get_id());
}

TEST_F(Routing, QueuedCommandsTable)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    const std::vector<std::pair<int, std::string>> table{
        {32773, "cmdProgramDevice"}, {32774, "cmdCompareDevice"}, {32775, "cmdBlankCheck"},
        {32776, "cmdDataFitCheck"},  {32780, "cmdIdents"},        {57664, "cmdAbout"}};
    for (const auto& [id, name] : table) {
        h.app->frame()->onCommand(id);
        ASSERT_TRUE(h.session.waitFor(name, 60000)) << id;
        // The call is recorded while its operation may still be running, so the loop also waits
        // for the idle thread before it sends the next command.
        while (!operationThread().isIdle())
            std::this_thread::yield();
        EXPECT_EQ(h.session.named(name)[0].thread, operationThread().workerId()) << id;
    }
}

TEST_F(Routing, PortCommandsSelectOpenAndResetTheLink)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    h.session.calls.clear();
    h.app->frame()->onCommand(1090);
    h.app->frame()->onCommand(1107);
    h.app->frame()->onCommand(32801);
    std::vector<std::pair<std::string, int>> got;
    for (const auto& c : h.session.snapshot())
        got.emplace_back(c.name, c.arg);
    // The first four calls belong to 1090: COM port 0 is selected, the link set to COM and opened
    // with -1. The next three belong to 1107, which opens USB port 0. In both, the link kind is
    // set before the port is opened and the reset comes last. 32801 only sets the speed.
    const std::vector<std::pair<std::string, int>> expected{
        {"selectComPort", 0}, {"setLinkUsbCom", 1}, {"openPort", -1}, {"resetLinkAndNotify", 0},
        {"setLinkUsbCom", 0}, {"openPort", 0},      {"resetLinkAndNotify", 0}, {"setBaudRate", 19200}};
    EXPECT_EQ(got, expected);
}

TEST_F(Routing, ScriptFinishedInAHiddenRunQuitsAndClosesTheFrame)
{
    TempDir dir;
    const std::string script = dir.write("t.js", "read\n");
    AppHarness h({"/z", "1", "/s", script});
    ASSERT_TRUE(h.start());
    h.drain();
    h.messages.clear();
    h.app->frame()->onCommand(kIdScriptFinished);
    h.drain();
    EXPECT_EQ(h.host->quits, 1);
    std::vector<uintptr_t> commands;
    // The messages were cleared after the start, so the exit command found here was posted by the
    // finished script.
    for (const BridgeMsg& m : h.seen(WM_COMMAND_CODE))
        commands.push_back(m.wParam);
    EXPECT_EQ(commands, std::vector<uintptr_t>{kIdAppExit});
}

TEST_F(Routing, ScriptFinishedInWindowModeDoesNothing)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    h.drain();
    h.messages.clear();
    h.app->frame()->onCommand(kIdScriptFinished);
    h.drain();
    EXPECT_EQ(h.host->quits, 0);
    EXPECT_TRUE(h.seen(WM_COMMAND_CODE).empty());
    EXPECT_TRUE(h.app->frame()->isVisible());
}

TEST_F(Routing, RecentDeviceTheLibraryLacksIsUnknown)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    std::vector<std::string> boxes;
    hooks().showBox = [&](const std::string& text, unsigned) { boxes.push_back(text); };
    // A negative index stands for a name that was not found; the name itself is then used for the
    // box, and no device is selected.
    h.session.recentIndex = -1;
    h.session.recentName = "KR573RF5";
    h.session.calls.clear();
    h.app->frame()->onCommand(1066);
    EXPECT_EQ(boxes, std::vector<std::string>{"Unknown device: KR573RF5"});
    EXPECT_TRUE(h.session.named("settip").empty());
}

TEST_F(Routing, RecentDeviceZeroIsSelectedLikeAnyOther)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    h.drain();
    h.messages.clear();
    // Index 0 is a real device, so only a negative index may count as missing; a plain test for
    // non-zero would refuse this one.
    h.session.recentIndex = 0;
    h.session.recentName = "155RE3";
    h.app->frame()->onCommand(1064);
    h.drain();
    EXPECT_EQ(devCtx().devIndex, 0);
    ASSERT_EQ(h.session.named("settip").size(), 1u);
    EXPECT_EQ(h.session.named("settip")[0].arg, 1);
    const auto changed = h.seen(UM_CHIP_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].wParam, 0u);
    EXPECT_EQ(changed[0].lParam, 0);
}

TEST_F(Routing, ChipDialogCancelSelectsTheKeptDeviceAgain)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    h.drain();
    h.messages.clear();
    devCtx().devIndex = 5;
    // The index is already changed when the dialog returns false, so the caller must have kept the
    // 5 from before it opened.
    dialogHooks().chipDialog = [](QWidget*) {
        devCtx().devIndex = 7;  // browsing in the dialog
        return false;
    };
    h.app->frame()->onCommand(32798);
    h.drain();
    EXPECT_EQ(devCtx().devIndex, 5);
    ASSERT_EQ(h.session.named("settip").size(), 1u);
    EXPECT_EQ(h.session.named("settip")[0].arg, 0);
    const auto changed = h.seen(UM_CHIP_CHANGED);
    // Cancel posts the message as well, with 5 as both the old and the new index.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].wParam, 5u);
    EXPECT_EQ(changed[0].lParam, 5);

    // OK keeps the choice and remembers it.
    dialogHooks().chipDialog = [](QWidget*) {
        devCtx().devIndex = 7;
        return true;
    };
    // Only the messages are cleared, not the session's calls, so the single rememberCurrentChip
    // below also shows that Cancel made none.
    h.messages.clear();
    h.app->frame()->onCommand(32798);
    h.drain();
    EXPECT_EQ(h.session.named("rememberCurrentChip").size(), 1u);
    ASSERT_EQ(h.seen(UM_CHIP_CHANGED).size(), 1u);
    // wParam carries the index from before the dialog and lParam the new one, here 5 and 7.
    EXPECT_EQ(h.seen(UM_CHIP_CHANGED)[0].wParam, 5u);
    EXPECT_EQ(h.seen(UM_CHIP_CHANGED)[0].lParam, 7);
}

TEST_F(Routing, ParametersCancelRestoresTheParameters)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    dialogHooks().paramsDialog = [](QWidget*, const std::string&) { return false; };
    h.app->frame()->onCommand(32783);
    EXPECT_EQ(h.session.named("restoreParams").size(), 1u);
    dialogHooks().paramsDialog = [](QWidget*, const std::string&) { return true; };
    h.app->frame()->onCommand(32783);
    // The record was not cleared in between, so a count still at 1 means that OK restored nothing.
    EXPECT_EQ(h.session.named("restoreParams").size(), 1u);
}

TEST_F(Routing, MissingDialogHookDoesNothing)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    resetDialogHooks();  // the window start-up installs them
    h.drain();
    h.messages.clear();
    h.session.calls.clear();
    for (int id : {32795, 32798, 32783, 32781, 32916})
        h.app->frame()->onCommand(id);
    h.drain();
    EXPECT_TRUE(h.messages.empty());
    // A missing hook is not taken for Cancel: that would have recorded a settip or a
    // restoreParams.
    EXPECT_TRUE(h.session.snapshot().empty());
}

// 32912 hands the script over only when no operation is pending or running.
TEST_F(Routing, CommandLineScriptWaitsForTheOperationThread)
{
    TempDir dir;
    const std::string script = dir.write("t.js", "read\n");
    AppHarness h({"/z", "1", "/s", script});
    ASSERT_TRUE(h.start());
    std::mutex m;
    std::condition_variable cv;
    bool open = false, running = false;
    PostOperation([&] {
        std::unique_lock lock(m);
        running = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    });
    {
        // Waits until the operation really runs, so that the drain below meets a busy thread.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return running; });
    }
    h.drain();  // the 32912 of the frame's creation
    EXPECT_TRUE(h.host->runs.empty());
    {
        // The flag changes under the mutex that the waiting operation checks it with, so the
        // wake-up cannot be missed.
        std::lock_guard lock(m);
        open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(spinUntil([&] { return !h.host->runs.empty(); }, 3000));
    // One more drain gives a repeated 32912 the chance to run the script again; the count must
    // stay at 1.
    h.drain();
    EXPECT_EQ(h.host->runs.size(), 1u);
}

} // namespace
