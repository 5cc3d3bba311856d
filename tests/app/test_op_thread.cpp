/*
 * Checks the operation thread against a real worker: which waiting operations run, in what order,
 * and what runSync and stop return. Most tests park an operation on a Gate and learn through a
 * promise that the worker has picked it up, so what is queued behind it is fixed before the gate
 * opens. Outcomes come back through a Log, atomics or the futures of helper threads. The last
 * tests make the bridge the worker's waiter, so that an operation can send to the very thread that
 * is blocked on it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/op_thread.h"
#include "app/ui_bridge.h"
#include "tests/app/app_fixture.h"

namespace {

using namespace std::chrono_literals;

// A gate an operation waits at until the test opens it.
class Gate {
public:
    void open()
    {
        {
            // The flag changes under the mutex, so a waiter that has just found it false cannot
            // miss the notification before it sleeps.
            std::lock_guard lock(m);
            opened = true;
        }
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m);
        // The predicate lets a wait that starts after open return at once; the gate never closes
        // again.
        cv.wait(lock, [this] { return opened; });
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool opened = false;
};

// Ends the test binary when a deadlock keeps a test from ending.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds limit)
        : thread([this, limit] {
              std::unique_lock lock(m);
              // Comes back false only when the limit has passed with done still false; the
              // destructor's notification ends the wait early.
              if (!cv.wait_for(lock, limit, [this] { return done; })) {
                  std::fprintf(stderr, "watchdog: deadlock\n");
                  // Leaves without running destructors or exit handlers, which could block on the
                  // same stuck threads.
                  _exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Declared last: the thread starts in the initialiser list and uses the mutex, the condition
    // and the flag at once.
    std::thread thread;
};

class Log {
public:
    void add(const std::string& s)
    {
        std::lock_guard lock(m);
        items.push_back(s);
    }
    std::vector<std::string> get()
    {
        std::lock_guard lock(m);
        return items;
    }

private:
    std::mutex m;
    std::vector<std::string> items;
};


// The UI thread waits for the worker while the worker's operation sends to
// the UI thread: the wait serves the bridge, so both complete.
class OpThread : public AppTest {
protected:
    void startServedWorker()
    {
        // The answer is the code plus one, so 0x47E comes back as 0x47F and shows that the handler
        // really ran.
        bridge.registerReceiver(Receiver::Frame, [this](const BridgeMsg& msg) -> intptr_t {
            served.add(std::to_string(msg.code));
            return static_cast<intptr_t>(msg.code) + 1;
        });
        worker.setWaiter(&bridge);
        worker.start();
    }
    void TearDown() override
    {
        // Runs after tests that have already stopped the worker too, so stop must accept a second
        // call.
        worker.stop();
        AppTest::TearDown();
    }

    // Declared before the worker, which is given its address as waiter, and so destroyed after it.
    UiBridge bridge;
    OperationThread worker;
    Log served;
};

TEST_F(OpThread, SecondPostBeforePickUpReplacesTheFirst)
{
    worker.start();
    Gate gate;
    Log log;
    std::promise<void> running;
    worker.post([&] {
        running.set_value();
        gate.wait();
        log.add("A");
    });
    running.get_future().wait();
    worker.post([&] { log.add("B"); });
    // Only one void operation can wait: C takes the place of B while A still holds the worker.
    worker.post([&] { log.add("C"); });
    gate.open();
    // Stop drops what is still waiting, so C must have run before it is called.
    while (!worker.isIdle())
        std::this_thread::yield();
    worker.stop();
    EXPECT_EQ(log.get(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(OpThread, VoidRunsBeforeInt)
{
    worker.start();
    Gate gate;
    Log log;
    std::promise<void> running;
    ASSERT_TRUE(worker.postInt(
        [&] {
            running.set_value();
            gate.wait();
            log.add("busy");
            return 0;
        },
        nullptr));
    running.get_future().wait();
    // With the worker busy, an int operation and then a void one wait.
    auto sync = std::async(std::launch::async, [&] {
        return worker.runSync([&] {
            log.add("int");
            return 5;
        });
    });
    // The void operation is posted only once the int one is waiting, so the expected order comes
    // from the kind of operation and not from arrival.
    while (!worker.intPending())
        std::this_thread::yield();
    worker.post([&] { log.add("void"); });
    gate.open();
    EXPECT_EQ(sync.get(), 5);
    worker.stop();
    EXPECT_EQ(log.get(), (std::vector<std::string>{"busy", "void", "int"}));
}

TEST_F(OpThread, SyncCallersGetTheirOwnResults)
{
    worker.start();
    std::vector<std::future<int>> results;
    for (int i = 0; i < 8; ++i)
        results.push_back(std::async(std::launch::async, [this, i] {
            return worker.runSync([i] {
                std::this_thread::sleep_for(1ms);
                return 100 + i;
            });
        }));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(results[static_cast<std::size_t>(i)].get(), 100 + i);
    worker.stop();
}

TEST_F(OpThread, PostDuringARunningOperationReturnsAtOnce)
{
    worker.start();
    Gate gate;
    std::promise<void> running;
    worker.post([&] {
        running.set_value();
        gate.wait();
    });
    running.get_future().wait();
    // A post that waited for the operation would never return: the gate
    // opens after it.
    Watchdog dog(60s);
    const auto start = std::chrono::steady_clock::now();
    worker.post([] {});
    const auto took = std::chrono::steady_clock::now() - start;
    gate.open();
    worker.stop();
    EXPECT_LT(took, 10s);
}

TEST_F(OpThread, StopFinishesTheOperationInHandAndDropsTheRest)
{
    worker.start();
    Gate gate;
    std::atomic<bool> first{false}, second{false};
    std::promise<void> running;
    worker.post([&] {
        running.set_value();
        gate.wait();
        // Keeps the operation busy after the gate opens; a stop that did not wait for it would
        // find first still false.
        std::this_thread::sleep_for(20ms);
        first = true;
    });
    running.get_future().wait();
    worker.post([&] { second = true; });
    // A caller waiting for an int operation that never starts is released.
    auto sync = std::async(std::launch::async, [&] { return worker.runSync([] { return 1; }); });
    while (!worker.intPending())
        std::this_thread::yield();
    // The operation in hand ends only once the stop has begun.
    std::thread opener([&] {
        // The worker reports not running as soon as stop begins, with the operation still in hand.
        // Another thread must open the gate, since this one is blocked in stop.
        while (worker.isRunning())
            std::this_thread::yield();
        gate.open();
    });
    worker.stop();
    opener.join();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    // A dropped int operation gives its caller -1; a 1 would mean that it ran after all.
    EXPECT_EQ(sync.get(), -1);
    EXPECT_FALSE(worker.isRunning());
}

TEST_F(OpThread, WorkerSendCompletesDuringRunSync)
{
    startServedWorker();
    Watchdog dog(10s);
    const int result = worker.runSync([this] { return static_cast<int>(bridge.send(Receiver::Frame, {0x47E})); });
    EXPECT_EQ(result, 0x47F);
    EXPECT_EQ(served.get(), std::vector<std::string>{std::to_string(0x47E)});
}

TEST_F(OpThread, WorkerSendCompletesDuringStop)
{
    startServedWorker();
    Watchdog dog(10s);
    std::promise<void> running;
    std::atomic<intptr_t> answer{0};
    worker.post([&] {
        running.set_value();
        while (worker.isRunning())  // the send comes while the stop waits
            std::this_thread::yield();
        answer = bridge.send(Receiver::Frame, {0x473});
    });
    running.get_future().wait();
    worker.stop();
    EXPECT_EQ(answer, 0x474);
}

TEST_F(OpThread, PostFromAServedCallDoesNotBlockTheWait)
{
    startServedWorker();
    Watchdog dog(10s);
    // The served handler posts an operation while the UI thread waits in runSync.
    std::atomic<bool> posted{false};
    // Takes over from the handler of startServedWorker, which would answer 2 to code 1.
    bridge.registerReceiver(Receiver::Frame, [&](const BridgeMsg&) -> intptr_t {
        worker.post([&] { posted = true; });
        return 1;
    });
    EXPECT_EQ(worker.runSync([this] { return static_cast<int>(bridge.send(Receiver::Frame, {1})); }), 1);
    // Serves as a barrier: void operations go before int ones, so the posted one has run by the
    // time this returns.
    EXPECT_EQ(worker.runSync([] { return 2; }), 2);
    EXPECT_TRUE(posted);
}

} // namespace
