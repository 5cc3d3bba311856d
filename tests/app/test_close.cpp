/*
 * Runs the application in AppHarness and checks what closing it does in three states: with an
 * operation still running on another thread, with the session's monitor loading, and in a hidden
 * script run. Each test brings the app into its state, closes or destroys the frame, and then
 * looks at the order of noted events or at the values left in the settings backend.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/op_thread.h"
#include "app/zel_app.h"
#include "common/hooks.h"
#include "common/um_codes.h"
#include "engine/status_out.h"
#include "tests/app/app_fixture.h"

namespace {

using namespace std::chrono_literals;

// A settings store that notes when it is made durable.
class TimedStore : public MemorySettingsBackend {
public:
    explicit TimedStore(std::function<void(const char*)> note) : m_note(std::move(note)) {}
    bool sync() override
    {
        m_note("sync");
        return true;
    }

private:
    std::function<void(const char*)> m_note;
};

class Close : public AppTest {};

TEST_F(Close, ClosingDuringAnOperationWhoseNextStepSendsEndsAtOnce)
{
    std::mutex m;
    std::vector<std::string> events;
    // The operation's thread and the settings store both add to events through this lambda, so the
    // mutex guards the vector.
    auto note = [&](const char* what) {
        std::lock_guard lock(m);
        events.push_back(what);
    };
    AppHarness h;
    auto store = std::make_unique<TimedStore>(note);
    h.app->setSettingsBackend(std::move(store));
    ASSERT_TRUE(h.start());
    std::atomic<bool> running{false};
    PostOperation([&] {
        running = true;
        // Holding the operation here until the bridge reports closing makes the send below fall
        // inside the close, when the main thread is busy in destroyFrame().
        while (!uiBridge()->isClosing())
            std::this_thread::yield();
        // The next step's result line, sent while the frame closes.
        ResultLineRecord record{"Read ROM", "", 0};
        hooks().sendMainFrame(UM_RESULT_LINE, reinterpret_cast<uintptr_t>(&record), 0);
        note("operation end");
    });
    // Without this wait destroyFrame() could begin before the operation has started, and nothing
    // would be running to close over.
    while (!running)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    h.app->destroyFrame();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 10s) << "a send while closing must not wait to be served";
    std::lock_guard lock(m);
    ASSERT_FALSE(events.empty());
    // The operation's note coming first, with a sync also in the list, means the settings were
    // made durable after the operation had ended.
    EXPECT_EQ(events.front(), "operation end");
    EXPECT_NE(std::find(events.begin(), events.end(), "sync"), events.end());
}

TEST_F(Close, CloseIsRefusedWhileTheMonitorLoads)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    h.session.monitorLoading = true;
    EXPECT_FALSE(h.app->frame()->close());
    EXPECT_TRUE(h.app->frame()->isVisible());
    // A refusal is not final: once the flag is cleared, the same frame accepts close().
    h.session.monitorLoading = false;
    EXPECT_TRUE(h.app->frame()->close());
    // The layout of a shown frame is kept.
    EXPECT_TRUE(h.backend->read("zel\\dockState", "state").has_value());
}

TEST_F(Close, HiddenRunsNeverStoreTheWindowLayout)
{
    TempDir dir;
    const std::string script = dir.write("t.js", "read\n");
    AppHarness h({"/z", "1", "/s", script});
    ASSERT_TRUE(h.start());
    h.app->frame()->close();
    h.app->destroyFrame();
    EXPECT_FALSE(h.backend->read("zel\\dockState", "state").has_value());
    // frameRect keeps its stored (empty) value.
    EXPECT_EQ(h.backend->read("", "frameRect"), std::optional<std::string>(std::string(32, '0')));
}

} // namespace
