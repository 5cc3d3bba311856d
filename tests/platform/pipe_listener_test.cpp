// The test listener stands in for the gang server in other suites, so its
// verdicts must be right.
#include "tests/support/pipe_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/local_socket.h"
#include "tests/support/temp_dir.h"

using namespace std::string_literals;

namespace {

// Each case is one connection, and the results are compared by index, so the listener must record
// them in the order they were sent.
TEST(PipeListener, AcceptsOnlyOneTo128BytesEndingInNul)
{
    TempDir dir;
    PipeListener listener(dir.path(), 7);
    ASSERT_TRUE(listener.start()) << listener.error();
    EXPECT_EQ(listener.path(), dir.path() + "/TavikPipe7");

    // 127 characters and a NUL make 128 bytes and pass; one more makes 129 and fails. Recording
    // stops at 129 bytes, just enough to show that a message is too long. A client that sends
    // nothing is still recorded, as refused.
    struct Case {
        std::string bytes;
        std::string recorded;
        bool accepted;
    } cases[] = {
        {"log:Scan end\0"s, "log:Scan end\0"s, true},
        {std::string(127, 'a') + '\0', std::string(127, 'a') + '\0', true},
        {std::string(128, 'a') + '\0', std::string(128, 'a') + '\0', false},  // 129 bytes
        {std::string(300, 'b'), std::string(129, 'b'), false},                // kept to 129
        {"log:no nul", "log:no nul", false},
        {"", "", false},
    };
    // Refused messages count as Sent too, since the sender does not learn the listener's verdict.
    for (const Case& c : cases)
        ASSERT_EQ(sendLocalMessage(listener.path(), c.bytes.data(), c.bytes.size(), 1000).status,
                  LocalSendStatus::Sent);
    ASSERT_TRUE(listener.waitForConnections(std::size(cases), 3000));
    std::vector<PipeConnection> got = listener.connections();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(got[i].bytes, cases[i].recorded) << "case " << i;
        EXPECT_EQ(got[i].accepted, cases[i].accepted) << "case " << i;
    }
    // messages() holds accepted texts only, which leaves the first two cases.
    EXPECT_EQ(listener.messages(), (std::vector<std::string>{cases[0].bytes, cases[1].bytes}));
}

TEST(PipeListener, ClientThatNeverClosesIsCutOffAndRefused)
{
    TempDir dir;
    PipeListener listener(dir.path(), 0);
    ASSERT_TRUE(listener.start()) << listener.error();

    // Connected by hand, because this socket has to stay open after the write.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, listener.path().data(), listener.path().size());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The message itself is valid, so only the missing end of stream can cause the refusal.
    ASSERT_EQ(write(fd, "log:x\0", 6), 6);

    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(listener.waitForConnections(1, 3000));
    auto waited = std::chrono::steady_clock::now() - start;
    // Closed only after the wait, or the listener would see a normal end of stream.
    close(fd);
    // Together with the 3000 ms wait above this sets a range: a slow client gets at least 900 ms,
    // but cannot hold the listener for good.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_FALSE(listener.connections()[0].eof);
    EXPECT_FALSE(listener.connections()[0].accepted);
}

TEST(PipeListener, PausedListenerLeavesClientsQueued)
{
    TempDir dir;
    PipeListener listener(dir.path(), 1);
    ASSERT_TRUE(listener.start(4, /*paused=*/true)) << listener.error();
    // The kernel completes the connect and buffers the bytes while the client is still in the
    // backlog, so the send succeeds though nobody has accepted it.
    ASSERT_EQ(sendLocalMessage(listener.path(), "log:a\0", 6, 1000).status, LocalSendStatus::Sent);
    EXPECT_FALSE(listener.waitForConnections(1, 200));
    listener.resume();
    // The queued message must still arrive whole after the resume, not just the connection.
    EXPECT_TRUE(listener.waitFor(1, 60000));
}

} // namespace
