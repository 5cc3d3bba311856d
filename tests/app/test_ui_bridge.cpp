/*
 * Exercises the mailbox that carries messages from worker threads to receivers on the UI thread:
 * ordering, blocking sends, and the answers given when no receiver can be reached. The first
 * fixture's receiver records each message and answers ten times its wParam, so a returned value
 * proves that the handler ran. Workers send while the test thread pumps events, serves the mailbox
 * directly, or deliberately does neither. The parametrised half sends box requests in the hidden
 * modes and checks the text produced, the answer, and that no nested event loop starts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "app/ui_bridge.h"
#include "common/draw_list.h"
#include "common/hooks.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/um_codes.h"
#include "engine/op_shared.h"
#include "tests/app/app_fixture.h"
#include "tests/support/pipe_listener.h"
#include "tests/support/temp_dir.h"

namespace {

// Shares its name with the class under test, hence the leading :: on the bridge member. Only the
// Frame receiver is registered, which leaves ScriptWindow free to play the absent one.
class UiBridge : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        bridge.registerReceiver(Receiver::Frame, [this](const BridgeMsg& msg) -> intptr_t {
            std::lock_guard lock(m);
            handled.push_back(static_cast<int>(msg.wParam));
            threads.push_back(std::this_thread::get_id());
            return static_cast<intptr_t>(msg.wParam) * 10;
        });
    }
    std::vector<int> handledCopy()
    {
        std::lock_guard lock(m);
        return handled;
    }

    ::UiBridge bridge;
    // Guards handled and threads, which the receiver fills on whatever thread the bridge calls it.
    std::mutex m;
    std::vector<int> handled;
    std::vector<std::thread::id> threads;
};

TEST_F(UiBridge, SendOnTheUiThreadIsADirectCall)
{
    // The 4 comes back as 40. A send that queued itself here would wait for the very thread it is
    // blocking.
    EXPECT_EQ(bridge.send(Receiver::Frame, {1, 4}), 40);
    EXPECT_EQ(handledCopy(), std::vector<int>{4});
    EXPECT_EQ(bridge.pending(), 0u);
}

TEST_F(UiBridge, SendFromAWorkerRunsOnTheUiThreadAndWaits)
{
    auto result = std::async(std::launch::async, [this] { return bridge.send(Receiver::Frame, {1, 7}); });
    // Pumps events until the future is ready. Calling get() straight away would block the thread
    // that has to serve the send.
    ASSERT_TRUE(spinUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_EQ(result.get(), 70);
    std::lock_guard lock(m);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
}

TEST_F(UiBridge, PostsAndSendsOfOneThreadKeepTheirOrder)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        bridge.post(Receiver::Frame, {1, 1});
        bridge.post(Receiver::Frame, {1, 2});
        // A blocking send must not overtake the posts queued before it, so 3 has to arrive after 1
        // and 2.
        bridge.send(Receiver::Frame, {1, 3});
        bridge.post(Receiver::Frame, {1, 4});
        bridge.send(Receiver::Frame, {1, 5});
        done = true;
    });
    // The worker being done is not enough in general, as a post does not wait; an empty mailbox
    // shows that nothing is left to handle.
    ASSERT_TRUE(spinUntil([&] { return done && bridge.pending() == 0; }, 5000));
    worker.join();
    EXPECT_EQ(handledCopy(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(UiBridge, WaitServingHandlesTheMailboxWithoutTheEventLoop)
{
    std::atomic<bool> done{false};
    intptr_t answer = 0;
    std::thread worker([&] {
        answer = bridge.send(Receiver::Frame, {1, 9});
        done = true;
        // The condition changes without a message arriving, so a waiter asleep after handling the
        // 9 would not notice. The flag must be set before the wake, or the recheck could still see
        // false.
        bridge.wake();
    });
    bridge.waitServing([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(answer, 90);
}

TEST_F(UiBridge, AbsentReceiverAnswersAtOnce)
{
    QuestionBoxRecord yesNo{"c", "t", MB_YESNO};
    QuestionBoxRecord okCancel{"c", "t", MB_OKCANCEL};
    auto answers = std::async(std::launch::async, [&] {
        // Braced initialisers are evaluated left to right, so the answers keep the order of the
        // sends.
        return std::vector<intptr_t>{
            bridge.send(Receiver::ScriptWindow, {UM_TEXT_LINE, 1}),
            bridge.send(Receiver::ScriptWindow, {UM_QUESTION_BOX, reinterpret_cast<uintptr_t>(&yesNo)}),
            bridge.send(Receiver::ScriptWindow, {UM_QUESTION_BOX, reinterpret_cast<uintptr_t>(&okCancel)}),
        };
    });
    // Nobody serves the mailbox: the answers must not need the UI thread.
    ASSERT_EQ(answers.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // An ordinary message gets 0, while a box gets the declining choice among its own buttons: No
    // for Yes/No, Cancel for OK/Cancel.
    EXPECT_EQ(answers.get(), (std::vector<intptr_t>{0, IDNO, IDCANCEL}));
}

TEST_F(UiBridge, ClosingAnswersAQueuedSendAtOnce)
{
    QuestionBoxRecord yesNo{"c", "t", MB_YESNO};
    auto answer = std::async(std::launch::async, [&] {
        return bridge.send(Receiver::Frame, {UM_QUESTION_BOX, reinterpret_cast<uintptr_t>(&yesNo)});
    });
    // Waits until the send is really queued; otherwise setClosing() might come first and the test
    // would cover a refused new send instead of a queued one.
    while (bridge.pending() == 0)
        std::this_thread::yield();
    bridge.setClosing(true);
    // This thread serves nothing meanwhile, so the answer can only come from setClosing()
    // releasing the blocked sender.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(answer.get(), IDNO);
    EXPECT_TRUE(handledCopy().empty());
    // Later sends and posts do not reach the receiver either.
    bridge.post(Receiver::Frame, {1, 1});
    // The receiver would have answered 20; 0 is the default for a message that is not a box.
    EXPECT_EQ(bridge.send(Receiver::Frame, {1, 2}), 0);
    EXPECT_TRUE(handledCopy().empty());
}

// Boxes sent from a worker in the hidden modes: printed (console) or logged
// (gang) and answered without any nested loop.
struct HiddenBoxCase {
    const char* name;
    bool gang;
    unsigned code;
    // Goes into the question and table records only; the message record below has fixed values.
    unsigned flags;
    intptr_t answer;
    // Expected text without the gang framing, which the test adds itself.
    std::vector<std::string> lines;
};

class UiBridgeHidden : public AppTest, public ::testing::WithParamInterface<HiddenBoxCase> {};

TEST_P(UiBridgeHidden, BoxesArePrintedOrLoggedAndAnsweredWithoutALoop)
{
    const HiddenBoxCase& c = GetParam();
    TempDir dir;
    ScopedEnv pipeDir("TAVIK_PIPE_DIR", dir.path().c_str());
    PipeListener listener(dir.path(), 0);
    std::vector<std::string> printed;
    // Gang cases run with console mode on too; what sets them apart is the gang index and the open
    // pipe.
    g_consoleMode = true;
    if (c.gang) {
        // The listener runs before the pipe object exists, so a reader is in place when the first
        // line is logged.
        ASSERT_TRUE(listener.start()) << listener.error();
        g_gangIndex = 0;
        g_pipe = new CNamedPipe("TavikPipe0");
    }
    hooks().conPrint = [&printed](const std::string& text) { printed.push_back(text); };

    FrameHarness harness;
    CUDrawList table;
    table.addRow(new CUCellRow("Addr", "Value"));
    table.addRow(new CUCellRow("0010", "FF"));
    QuestionBoxRecord question{"Confirmation", "Erase?", c.flags};
    TableBoxRecord tableBox{"Differences", &table, c.flags};
    MessageBoxRecord message{"Check summ 1234", 0, 128};

    std::atomic<bool> done{false};
    intptr_t answer = -99;
    std::thread worker([&] {
        if (c.code == UM_QUESTION_BOX)
            answer = hooks().sendMainFrame(c.code, reinterpret_cast<uintptr_t>(&question), 0);
        else if (c.code == UM_TABLE_BOX)
            answer = hooks().sendMainFrame(c.code, reinterpret_cast<uintptr_t>(&tableBox), 0);
        else
            answer = hooks().sendMainFrame(c.code, 0, reinterpret_cast<intptr_t>(&message));
        done = true;
        harness.bridge.wake();
    });
    // The timer can only fire inside a nested event loop, which must not run.
    bool nestedLoop = false;
    // If a loop does start, closing its modal widget lets the test go on and fail instead of
    // hanging.
    QTimer::singleShot(2000, [&] {
        nestedLoop = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    harness.bridge.waitServing([&] { return done.load(); });
    worker.join();
    EXPECT_FALSE(nestedLoop);
    EXPECT_EQ(answer, c.answer);
    if (c.gang) {
        // Pipe messages arrive on their own schedule, so the test waits for the expected number
        // before comparing.
        ASSERT_TRUE(listener.waitFor(c.lines.size(), 60000));
        std::vector<std::string> expected;
        // Each line travels as one message with a "log:" prefix and a closing NUL: "0010 FF"
        // becomes 4 + 7 + 1 = 12 bytes. The NUL is built as a one-character string because
        // appending the literal "\0" would add nothing.
        for (const std::string& line : c.lines)
            expected.push_back("log:" + line + std::string(1, '\0'));
        EXPECT_EQ(listener.messages(), expected);
        EXPECT_TRUE(printed.empty());
        // The pipe is a process-wide global, so it is deleted and cleared before another case
        // runs.
        delete g_pipe;
        g_pipe = nullptr;
    } else {
        EXPECT_EQ(printed, c.lines);
    }
}

// The same Yes/No question answers Yes in console mode but No in gang mode, whereas a Yes/No table
// answers Yes in both. Tables print their title first, then one line per row with the cells joined
// by a space.
INSTANTIATE_TEST_SUITE_P(
    Table, UiBridgeHidden,
    ::testing::Values(
        HiddenBoxCase{"ConsoleQuestion", false, UM_QUESTION_BOX, MB_YESNO, IDYES, {"Confirmation: Erase?"}},
        HiddenBoxCase{"ConsoleOkQuestion", false, UM_QUESTION_BOX, MB_OKCANCEL, IDOK, {"Confirmation: Erase?"}},
        HiddenBoxCase{"GangQuestionWithNo", true, UM_QUESTION_BOX, MB_YESNO, IDNO, {"Confirmation: Erase?"}},
        HiddenBoxCase{"GangOkQuestion", true, UM_QUESTION_BOX, MB_OK, IDOK, {"Confirmation: Erase?"}},
        HiddenBoxCase{"ConsoleTable", false, UM_TABLE_BOX, MB_YESNO, IDYES, {"Differences", "Addr Value", "0010 FF"}},
        HiddenBoxCase{"GangTable", true, UM_TABLE_BOX, MB_YESNO, IDYES, {"Differences", "Addr Value", "0010 FF"}},
        HiddenBoxCase{"ConsoleMessage", false, UM_MESSAGE_BOX, 0, 0, {"Check summ 1234"}},
        HiddenBoxCase{"GangMessage", true, UM_MESSAGE_BOX, 0, 0, {"Check summ 1234"}}),
    [](const ::testing::TestParamInfo<HiddenBoxCase>& info) { return std::string(info.param.name); });

} // namespace
