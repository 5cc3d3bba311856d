// The pipe listener: framing, dropped messages, deadline, order, drain,
// stale sockets and the peer check.
#include <gtest/gtest.h>

#include <QObject>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/named_pipe.h"
#include "server/pipe_listener.h"
#include "server/pipe_server_end.h"
#include "server/server_trace.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Messages and drain markers share this one record type and one vector, so a test can check their
// order relative to each other.
struct Event {
    int pipe;
    quint32 generation;
    std::string text;  // "<drained>" for the marker
};

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openServerTrace(dir.path()));
        // With context as the receiver, Qt runs both lambdas in the test's thread, so events needs
        // no lock. A signal emitted in another thread is queued and shows up only once the event
        // loop runs, as it does in waitEvents.
        QObject::connect(&listener, &CPipeListener::messageReceived, &context,
                         [this](int pipe, quint32 gen, const QByteArray& text) {
                             events.push_back({pipe, gen, text.toStdString()});
                         });
        QObject::connect(&listener, &CPipeListener::drained, &context,
                         [this](int pipe, quint32 gen) { events.push_back({pipe, gen, "<drained>"}); });
    }

    // Kept out of SetUp so that a test can first set the deadline or the peer uid, or put a file
    // at a pipe's path.
    void startListener()
    {
        std::string error;
        ASSERT_TRUE(listener.create(dir.path(), &error)) << error;
        ASSERT_TRUE(listener.start());
    }

    std::string pipe(int i) const { return dir.path() + "/TavikPipe" + std::to_string(i); }
    // Adds the NUL that ends a message. Appending the literal "\0" would add nothing, as it reads
    // as an empty C string.
    static std::string z(const std::string& text) { return text + std::string(1, '\0'); }

    // Waits for at least n events. A test that needs exactly n must also compare the size or the
    // whole list of texts.
    bool waitEvents(std::size_t n, int ms = 60000)
    {
        return waitUntil([&] { return events.size() >= n; }, ms);
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Event& e : events)
            out.push_back(e.text);
        return out;
    }

    // The order of these members matters: pipeDirEnv reads dir, so dir comes first. The listener
    // comes last and is destroyed first, while events, context and the directory still exist.
    TempDir dir;
    ScopedEnv pipeDirEnv {"TAVIK_PIPE_DIR", dir.path().c_str()};
    std::vector<Event> events;
    QObject context;
    CPipeListener listener;
};

} // namespace

TEST_F(ListenerTest, ClientMessageArrivesWithItsPipe)
{
    startListener();
    ASSERT_EQ(CNamedPipe("TavikPipe0").sendLog("Scan end"), 0);
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(events[0].pipe, 0);
    EXPECT_EQ(events[0].generation, 0u);
    // The client passed only "Scan end"; sendLog puts the "log:" in front.
    EXPECT_EQ(events[0].text, "log:Scan end");
    EXPECT_NE(traceText(dir.path()).find("rcv 0 log:Scan end"), std::string::npos);
}

TEST_F(ListenerTest, KeepsOnlyWholeNulEndedMessages)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> kept;
        const char* trace;
    };
    const std::string max = "log:" + std::string(123, 'a');  // 127 bytes and the NUL: 128
    // 128 bytes with the NUL still pass, while one byte more drops the whole message instead of
    // cutting it. A message without a NUL is dropped too, as is a connection that closes without
    // writing. In the last case the text ends at the first NUL, so "cd" is lost and "log:ab" is
    // kept.
    const Case cases[] = {
        {z(max), {max}, "rcv 4 log:aaa"},
        {z(max + "b"), {}, "ReadFile... reconnect"},
        {z(max + std::string(3000, 'b')), {}, "ReadFile... reconnect"},
        {"log:no nul", {}, "Not string:"},
        {"", {}, "ReadFile... reconnect"},
        {z("log:ab") + "cd" + z(""), {"log:ab"}, "rcv 4 log:ab"},
    };
    startListener();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        events.clear();
        openServerTrace(dir.path());
        // For an overlong message the listener may close the connection before all bytes are
        // written, so a failed send is accepted there and nowhere else.
        ASSERT_TRUE(sendRaw(pipe(4), c.bytes) || c.bytes.size() > CPipeListener::kMaxMessage);
        // Serves as an end mark: a pipe keeps its order, so once this text has arrived the case
        // before it has been dealt with. A dropped message can thus be checked without a fixed
        // wait.
        ASSERT_TRUE(sendRaw(pipe(4), z("log:next")));
        ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back().text == "log:next"; }));
        std::vector<std::string> expected = c.kept;
        expected.push_back("log:next");
        EXPECT_EQ(texts(), expected);
        EXPECT_NE(traceText(dir.path()).find(c.trace), std::string::npos);
    }
}

TEST_F(ListenerTest, SilentClientIsDroppedAfterTheDeadline)
{
    startListener();
    int silent = connectOnly(pipe(6));
    ASSERT_GE(silent, 0);
    // The silent client is already connected when the clock starts, so the measured wait can come
    // out slightly shorter than the deadline itself.
    auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(sendRaw(pipe(6), z("log:after")));
    ASSERT_TRUE(waitEvents(1, 60000));
    // Taken while the silent client is still connected, so it was not the client's close that
    // freed the pipe.
    auto waited = std::chrono::steady_clock::now() - begin;
    ::close(silent);
    EXPECT_EQ(texts(), std::vector<std::string>{"log:after"});
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_NE(traceText(dir.path()).find("time-out on pipe 6"), std::string::npos);
}

TEST_F(ListenerTest, SilentClientStallsNoOtherPipe)
{
    // The silent client outlives the test: a listener that served the pipes
    // one after the other would never reach pipe 2.
    listener.setReadDeadlineMs(3600 * 1000);
    // The deadline is set before the start. An hour is far more than the 60 s waitEvents allows,
    // so no time-out can let the message on pipe 2 through.
    startListener();
    int silent = connectOnly(pipe(1));
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(sendRaw(pipe(2), z("log:other pipe")));
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(texts(), std::vector<std::string>{"log:other pipe"});
    ::close(silent);
}

TEST_F(ListenerTest, SimultaneousPipesKeepTheirIndexes)
{
    startListener();
    std::thread two([&] { sendRaw(pipe(2), z("log:from two")); });
    std::thread five([&] { sendRaw(pipe(5), z("log:from five")); });
    two.join();
    five.join();
    ASSERT_TRUE(waitEvents(2));
    // waitEvents is content with more than two, so the exact count is checked here.
    ASSERT_EQ(events.size(), 2u);
    // The two messages may arrive in either order, so each text is checked against its pipe index,
    // not its position.
    for (const Event& e : events)
        EXPECT_EQ(e.text, e.pipe == 2 ? "log:from two" : e.pipe == 5 ? "log:from five" : "wrong pipe");
}

TEST_F(ListenerTest, ThreeSendersKeepTheirOrderOnOnePipe)
{
    constexpr int kThreads = 3;
    constexpr int kEach = 500;
    startListener();
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([t] {
            // Each thread sends its next number only after the last sendLog returned, so its own
            // numbers have a fixed order although the threads interleave freely.
            for (int n = 0; n < kEach; ++n)
                ASSERT_EQ(CNamedPipe("TavikPipe3").sendLog(std::to_string(t) + " " + std::to_string(n)), 0);
        });
    for (std::thread& s : senders)
        s.join();
    // The senders are joined without running the event loop, so events fills only from here on.
    ASSERT_TRUE(waitEvents(kThreads * kEach, 20000));
    EXPECT_EQ(events.size(), static_cast<std::size_t>(kThreads * kEach));
    // The number expected next from each thread. With 3 * 500 = 1500 events in all and each
    // thread's numbers rising by one from 0, nothing can be lost, doubled or swapped.
    int next[kThreads] = {};
    for (const Event& e : events) {
        ASSERT_EQ(e.pipe, 3);
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(e.text.c_str(), "log:%d %d", &t, &n), 2) << e.text;
        ASSERT_TRUE(t >= 0 && t < kThreads) << e.text;
        EXPECT_EQ(n, next[t]) << "thread " << t;
        next[t] = n + 1;
    }
}

TEST_F(ListenerTest, DrainPostsQueuedMessagesThenMarkerThenAdvances)
{
    startListener();
    // A silent client holds the pipe, so the three messages wait in the backlog.
    int silent = connectOnly(pipe(1));
    ASSERT_GE(silent, 0);
    // A Unix socket connect succeeds once it is queued, before any accept, and the bytes stay
    // readable after the sender closes. That is why sendRaw succeeds here while the pipe is held.
    for (const char* text : {"log:a", "log:b", "err:c"})
        ASSERT_TRUE(sendRaw(pipe(1), z(text)));
    // Asked for before the silent client is closed, so the drain can meet the three messages still
    // waiting.
    listener.drain(1, true);
    ::close(silent);
    ASSERT_TRUE(waitEvents(4));
    EXPECT_EQ(texts(), (std::vector<std::string>{"log:a", "log:b", "err:c", "<drained>"}));
    for (const Event& e : events)
        EXPECT_EQ(e.generation, 0u);
    // The second argument, true, moves the generation on. What came up to and including the marker
    // still carries 0, only later messages carry 1, and other pipes keep their number.
    EXPECT_EQ(listener.generation(1), 1u);
    EXPECT_EQ(listener.generation(0), 0u);

    ASSERT_TRUE(sendRaw(pipe(1), z("log:new run")));
    ASSERT_TRUE(waitEvents(5));
    EXPECT_EQ(events[4].generation, 1u);
}

TEST_F(ListenerTest, DrainOfAnIdlePipeOnlyMarks)
{
    startListener();
    // With false the marker is still posted, but the generation stays at 0.
    listener.drain(7, false);
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(events[0].pipe, 7);
    EXPECT_EQ(events[0].text, "<drained>");
    EXPECT_EQ(listener.generation(7), 0u);
}

TEST_F(ListenerTest, StaleSocketFileIsReplaced)
{
    // A socket file whose server died: bound, never unlinked.
    int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", pipe(0).c_str());
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(dead);

    // Binding to a path that exists fails with EADDRINUSE, so this start works only if the dead
    // file is got out of the way.
    startListener();
    ASSERT_TRUE(sendRaw(pipe(0), z("log:fresh")));
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(events[0].text, "log:fresh");
}

TEST_F(ListenerTest, LiveSecondServerIsRefused)
{
    startListener();
    CPipeListener second;
    std::string error;
    bool inUse = false;
    // inUse tells a running server apart from other reasons to fail. The error names the first
    // pipe, where the clash shows.
    EXPECT_FALSE(second.create(dir.path(), &error, &inUse));
    EXPECT_TRUE(inUse);
    EXPECT_NE(error.find("TavikPipe0"), std::string::npos);
    EXPECT_NE(traceText(dir.path()).find("CNamedPipe::create  error name= " + pipe(0)), std::string::npos);

    // The refused attempt must not have taken over or removed the first server's socket file.
    ASSERT_TRUE(sendRaw(pipe(0), z("log:still first")));
    ASSERT_TRUE(waitUntil([&] {
        for (const Event& e : events)
            if (e.text == "log:still first")
                return true;
        return false;
    }));
}

TEST_F(ListenerTest, SomethingElseAtThePathIsNotRemoved)
{
    // A plain file blocks index 3, so lower pipes may already exist when create fails. The check
    // on pipe 0 below covers their removal.
    const std::string path = dir.write("TavikPipe3", "not a socket");
    EXPECT_FALSE(listener.create(dir.path()));
    EXPECT_EQ(readFileBytes(path), "not a socket");
    // Nothing of the failed attempt stays behind.
    struct stat st {};
    EXPECT_NE(::lstat(pipe(0).c_str(), &st), 0);
}

TEST_F(ListenerTest, OverlongPathIsACreationFailure)
{
    // sun_path holds 108 bytes on Linux, so this 110-character directory name alone is too long.
    // The directory is really made, which leaves the length as the only reason to fail.
    const std::string deep = dir.path() + "/" + std::string(110, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    std::string error;
    EXPECT_FALSE(listener.create(deep, &error));
    EXPECT_NE(traceText(dir.path()).find("CNamedPipe::create  error name= " + deep + "/TavikPipe0"),
              std::string::npos);
}

TEST_F(ListenerTest, ForeignUidIsRefused)
{
    // The expected uid is one above our own, which makes the test's own connection the foreign
    // one. It has to be set before the start.
    listener.setPeerUid(::geteuid() + 1);
    startListener();
    sendRaw(pipe(2), z("err:forged"));  // the server may close before the write
    // The drain posts waiting messages before its marker, so a marker on its own shows that the
    // message was refused and not merely late.
    listener.drain(2, false);
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(texts(), std::vector<std::string>{"<drained>"});
    EXPECT_NE(traceText(dir.path()).find("refused"), std::string::npos);
}

TEST_F(ListenerTest, FailedAcceptDoesNotEndTheListener)
{
    startListener();
    // The client's socket exists before the limit, so only the accept lacks a descriptor.
    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", pipe(3).c_str());

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor, so after the close this number is the next to be
    // given out. If it is 20, a limit of 20 allows only 0 to 19, which are all taken, and a new
    // descriptor fails with EMFILE.
    int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Proves that the limit works. errno is saved at once, before later calls can change it, and
    // the checks wait until the limit is restored, so a failure cannot leave the process short of
    // descriptors.
    const int probe = ::dup(0);
    const int probeErr = errno;
    // Needs no new descriptor on the client's side, as the connection just waits in the backlog.
    // The 17 bytes are the 16 characters and the NUL.
    bool sent = ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                ::send(client, "log:after EMFILE", 17, MSG_NOSIGNAL) == 17;
    // Gives the listener time to try the accept and fail while the limit still holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ::close(client);  // not earlier: its descriptor would serve the accept
    ASSERT_EQ(probe, -1) << "the limit did not take";
    ASSERT_EQ(probeErr, EMFILE);
    ASSERT_TRUE(sent);

    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(texts(), std::vector<std::string>{"log:after EMFILE"});
    // A second message shows that the listener goes on serving, not just that it caught up once.
    ASSERT_TRUE(sendRaw(pipe(3), z("log:and on")));
    ASSERT_TRUE(waitEvents(2));
}

TEST(PeerCheck, ComparesThePeersUid)
{
    int fds[2];
    // Both ends belong to this process, so the peer's uid is our own.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    uid_t actual = 0;
    EXPECT_TRUE(peerUidAllowed(fds[0], ::geteuid(), &actual));
    EXPECT_EQ(actual, ::geteuid());
    EXPECT_FALSE(peerUidAllowed(fds[0], ::geteuid() + 1));
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_FALSE(peerUidAllowed(fds[0], ::geteuid())) << "a closed descriptor has no peer";
}
