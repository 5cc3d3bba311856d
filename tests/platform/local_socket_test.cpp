/*
 * Sends messages with sendLocalMessage() over real Unix sockets in temporary directories and
 * checks the status for an absent server, a delivered message, an overlong path, a peer that
 * closes early and a full backlog. PipeListener receives where its own reading is enough;
 * listenAt() gives a bare socket to tests that accept and read themselves. Time bounds are wide,
 * so a slow machine does not fail them.
 */
#include "platform/local_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "tests/support/capture.h"
#include "tests/support/pipe_listener.h"
#include "tests/support/temp_dir.h"

using namespace std::string_literals;

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The length is passed along, so NUL bytes inside or at the end of the text are sent too.
LocalSendResult sendText(const std::string& path, const std::string& bytes, int limitMs = 10000)
{
    return sendLocalMessage(path, bytes.data(), bytes.size(), limitMs);
}

// A bare listening socket for cases the pipe listener does not cover.
int listenAt(const std::string& path)
{
    // The caller owns the returned descriptor.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminator comes from the zeroed address, so the path must be shorter than sun_path.
    std::memcpy(addr.sun_path, path.data(), path.size());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    EXPECT_EQ(listen(fd, 4), 0);
    return fd;
}

TEST(LocalSocket, NoServerAnswersAtOnce)
{
    TempDir dir;
    const std::string stale = dir.file("TavikPipe1");
    close(listenAt(stale));  // the socket file stays, nobody listens

    // A path that was never created gives ENOENT, a file without a listener ECONNREFUSED. Both
    // count as NoServer, while err keeps them apart.
    struct Case {
        std::string path;
        int err;
    } cases[] = {{dir.file("TavikPipe0"), ENOENT}, {stale, ECONNREFUSED}};
    for (const Case& c : cases) {
        auto start = Clock::now();
        LocalSendResult r = sendText(c.path, "log:x\0"s, 60000);  // a busy wait would show
        // Retrying up to the 60000 ms limit would break this bound.
        EXPECT_LT(msSince(start), 30000) << c.path;
        EXPECT_EQ(r.status, LocalSendStatus::NoServer) << c.path;
        EXPECT_EQ(r.err, c.err) << c.path;
    }
}

TEST(LocalSocket, ExactBytesArrive)
{
    TempDir dir;
    PipeListener listener(dir.path(), 2);
    ASSERT_TRUE(listener.start()) << listener.error();

    // Bytes 0x80 to 0xFE plus the NUL make 128 bytes, the longest message the listener accepts.
    std::string full(127, '\0');
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<char>(0x80 + i);  // high bytes survive too
    full += '\0';
    const std::string messages[] = {"log:Scan end\0"s, full};
    for (const std::string& m : messages)
        EXPECT_EQ(sendText(listener.path(), m).status, LocalSendStatus::Sent);

    // Sent means only that the bytes were written; the listener may not have read them yet.
    ASSERT_TRUE(listener.waitFor(2, 60000));
    EXPECT_EQ(listener.messages()[0], "log:Scan end\0"s);
    EXPECT_EQ(listener.messages()[1], full);
}

TEST(LocalSocket, LongWriteLoopsUntilEveryByteIsOut)
{
    TempDir dir;
    const std::string path = dir.file("big");
    int lfd = listenAt(path);
    std::string got;
    // Reads in a second thread, because 2 MiB does not fit the socket buffers and a lone thread
    // would block in its own send. The loop ends when the sender closes its side.
    std::thread reader([&] {
        int fd = accept(lfd, nullptr, nullptr);
        char buf[4096];
        ssize_t n;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the sender block
        while ((n = read(fd, buf, sizeof buf)) > 0)
            got.append(buf, static_cast<std::size_t>(n));
        close(fd);
    });
    std::string data(2 << 20, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
    // is 1, so a lost or doubled block shows.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    LocalSendResult r = sendText(path, data, 60000);
    // Joined before got is compared, since the reader appends to it without a lock.
    reader.join();
    close(lfd);
    EXPECT_EQ(r.status, LocalSendStatus::Sent);
    EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes";
}

TEST(LocalSocket, TooLongPathFailsWithoutTruncation)
{
    TempDir dir;
    // One byte is kept for the terminator: on Linux sun_path has 108 bytes, so the longest path is
    // 107. The padding below fills the path to exactly that length.
    const std::size_t fits = sizeof(sockaddr_un::sun_path) - 1;
    std::string path = dir.path() + "/";
    path += std::string(fits - path.size(), 'p');
    ASSERT_EQ(path.size(), fits);

    PipeListener listener(path);
    ASSERT_TRUE(listener.start()) << listener.error();
    EXPECT_EQ(sendText(path, "log:fits\0"s).status, LocalSendStatus::Sent);

    // One byte more: cut to the socket's size it would reach the listener.
    LocalSendResult r = sendText(path + "x", "log:too long\0"s);
    EXPECT_EQ(r.status, LocalSendStatus::PathTooLong);
    ASSERT_TRUE(listener.waitFor(1, 60000));
    // Gives a wrongly shortened connection time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(listener.connections().size(), 1u);
    EXPECT_EQ(listener.messages()[0], "log:fits\0"s);
}

TEST(LocalSocket, PeerClosingEarlyRaisesNoSigpipe)
{
    TempDir dir;
    const std::string path = dir.file("closer");
    ChildResult child = runInChild([&] {
        // An inherited SIG_IGN would hide a missing guard in the sender. The default action kills
        // the process, which is why this runs in a child.
        signal(SIGPIPE, SIG_DFL);
        int lfd = listenAt(path);
        std::thread closer([&] { close(accept(lfd, nullptr, nullptr)); });
        std::string data(4 << 20, 'x');  // far more than the socket buffers hold
        LocalSendResult r = sendText(path, data, 5000);
        closer.join();
        close(lfd);
        // Either error can come, because a peer that closes with unread data resets the
        // connection.
        bool pipeError = r.err == EPIPE || r.err == ECONNRESET;
        return r.status == LocalSendStatus::WriteError && pipeError ? 0 : 1;
    });
    EXPECT_TRUE(child.exited) << "signal " << child.signal;
    EXPECT_EQ(child.exitCode, 0) << child.out;
}

TEST(LocalSocket, BusyBacklogTimesOutOrDeliversOnResume)
{
    struct Case {
        const char* name;
        int resumeAfterMs;  // -1: never
        int limitMs;
        LocalSendStatus expected;
    } cases[] = {{"stays busy", -1, 300, LocalSendStatus::Busy},
                 {"resumes in time", 100, 60000, LocalSendStatus::Sent}};
    for (const Case& c : cases) {
        TempDir dir;
        PipeListener listener(dir.path(), 5);
        // A paused listener accepts nobody, and fillBacklog() then takes up the queue, so the
        // sender's connect has no room until the resumer frees it.
        ASSERT_TRUE(listener.start(0, /*paused=*/true)) << listener.error();
        ASSERT_GE(listener.fillBacklog(), 1) << c.name;

        std::thread resumer;
        if (c.resumeAfterMs >= 0) {
            resumer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.resumeAfterMs));
                listener.releaseBacklog();
                listener.resume();
            });
        }
        auto start = Clock::now();
        LocalSendResult r = sendText(listener.path(), "log:busy\0"s, c.limitMs);
        long long elapsed = msSince(start);
        // Joined before any ASSERT below can return, since destroying a joinable std::thread ends
        // the program; the thread also uses the listener by reference.
        if (resumer.joinable())
            resumer.join();

        EXPECT_EQ(r.status, c.expected) << c.name;
        if (c.expected == LocalSendStatus::Busy) {
            // 300 is this row's limitMs: the sender must use its whole limit before it reports
            // Busy.
            EXPECT_GE(elapsed, 300) << c.name;
            EXPECT_LT(elapsed, 30000) << c.name;
        } else {
            ASSERT_TRUE(listener.waitFor(1, 60000)) << c.name;
            EXPECT_EQ(listener.messages()[0], "log:busy\0"s) << c.name;
        }
    }
}

} // namespace
