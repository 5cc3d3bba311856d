// The real links: pseudo-terminal, USB stand-in socket, and the CLI process.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/progsim/sim_server.h"
#include "tests/progsim/tests/sim_test_util.h"
#include "tests/support/temp_dir.h"

namespace progsim::test {
namespace {

// Socket paths must fit sun_path, so these tests use a short directory.
struct ShortDir {
    ShortDir()
    {
        // The template has to be a writable array, because mkdtemp replaces the XXXXXX in place.
        char tmpl[] = "/tmp/ps.XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    // Tests declare the directory before the server. Locals are destroyed in reverse order, so the
    // server is gone before its directory is removed.
    ~ShortDir()
    {
        const std::string cmd = "rm -rf '" + path + "'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
    std::string file(const std::string& n) const { return path + "/" + n; }
    std::string path;
};

// Reads until n bytes came or ms passed.
Bytes readFor(int fd, std::size_t n, int ms)
{
    Bytes out;
    // The deadline is fixed once on the monotonic clock, so several partial reads share one time
    // limit.
    const Micros end = monotonicMicros() + ms * 1000;
    while (out.size() < n) {
        const Micros left = end - monotonicMicros();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        // The added millisecond rounds up, so that a remainder below 1 ms does not turn into a
        // zero timeout and a busy loop. A timeout or an interrupted poll goes back to the deadline
        // check.
        if (::poll(&p, 1, static_cast<int>(left / 1000) + 1) <= 0)
            continue;
        std::uint8_t buf[1024];
        // No more than the missing bytes are read, which leaves the start of a following answer in
        // the descriptor.
        const ssize_t got = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
        // End of file or an error ends the wait early, and the caller sees a result shorter than
        // n.
        if (got <= 0)
            break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

int openTty(const std::string& path)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return fd;
    // Raw mode turns off echo, line buffering and character translation. Without it the terminal
    // layer would hold back or alter some of the binary bytes.
    termios t;
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

TEST(Pty, AnswersAndSurvivesAHostCloseAndReopen)
{
    ShortDir dir;
    SimServer server(comConfig(1234));
    std::string err;
    ASSERT_TRUE(server.startCom(dir.file("COM7"), &err)) << err;
    char target[128] = {};
    // readlink adds no NUL. The zeroed array and the size reduced by one keep the target a
    // terminated string.
    ASSERT_GT(::readlink(dir.file("COM7").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), server.slavePath());

    // The second round opens the same link after the first descriptor was closed, so the server
    // has to survive the hang-up and keep answering.
    for (int round = 0; round < 2; ++round) {
        const int fd = openTty(dir.file("COM7"));
        ASSERT_GE(fd, 0);
        // This is a version request without data: start byte, function, length 4 and checksum. The
        // four bytes add up to 0x100.
        const Bytes q = hex("7F 50 04 2D");
        ASSERT_EQ(::write(fd, q.data(), q.size()), 4);
        const Bytes a = readFor(fd, 66, 3000);
        ASSERT_EQ(a.size(), 66u) << "round " << round;
        EXPECT_EQ(Bytes(a.begin(), a.begin() + 7), hex("7F 20 42 04 00 D2 04"));
        ::close(fd);
    }
    server.stop();
    struct stat st;
    // lstat looks at the link itself, so a link left behind with a dead target would still be
    // noticed.
    EXPECT_NE(::lstat(dir.file("COM7").c_str(), &st), 0) << "the link is removed";
}

TEST(Pty, CarriesEveryByteValueBothWays)
{
    ShortDir dir;
    Config c = comConfig();
    c.profiles.push_back(*findBuiltinProfile("rom32k"));
    c.profiles.back().rle = false;
    SimServer server(c);
    std::string err;
    ASSERT_TRUE(server.startCom(dir.file("COM7"), &err)) << err;
    const int fd = openTty(dir.file("COM7"));
    ASSERT_GE(fd, 0);
    auto send = [&](std::uint8_t fn, const Bytes& data) {
        // On the serial line a 7F inside a frame is doubled, so the frame is stuffed before it is
        // written and the expected count is that of the stuffed bytes.
        const Bytes w = codec::stuff(codec::hostFrame(fn, data));
        ASSERT_EQ(::write(fd, w.data(), w.size()), static_cast<ssize_t>(w.size()));
    };
    // The selection is built by hand as the option byte and the name padded to 10 characters.
    Bytes sel{0x02};
    for (char ch : std::string("27C256    "))
        sel.push_back(static_cast<std::uint8_t>(ch));
    send(0x30, sel);
    // The answer has 7 bytes in front, 4 data bytes and a checksum, 12 in all. The exact count
    // matters, because a byte left over would shift the reads that follow.
    ASSERT_EQ(splitFrames(readFor(fd, 12, 3000), true).size(), 1u);

    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    Bytes w{0, 0, 0, 0};
    w.insert(w.end(), all.begin(), all.end());
    send(0x80, w);
    ASSERT_EQ(splitFrames(readFor(fd, 9, 3000), true).size(), 1u);
    // Looking at the memory before reading it back separates the two directions, so an error on
    // the way in cannot be hidden by the opposite error on the way out.
    server.withCore([&](Core& core) { EXPECT_EQ(Bytes(core.memory("27C256").main.begin(), core.memory("27C256").main.begin() + 256), all); });

    // The last two bytes are the size, low byte first: 00 01 is 256.
    send(0x00, {0, 0, 0, 0, 0, 1});
    // 264 frame bytes plus one doubled 7F (the data) and maybe the checksum.
    const Bytes raw = readFor(fd, 265, 3000);
    const auto frames = splitFrames(raw, true);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes(frames[0].begin() + 7, frames[0].end() - 1), all);
    ::close(fd);
}

int connectTo(const std::string& path)
{
    // A sequenced-packet socket keeps message boundaries, so one recv returns one whole message
    // and no length prefix is needed.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    // Failure is reported as -1 with the descriptor already closed, so callers can simply try
    // again while the server is starting.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One message, or empty after ms; *closed set when the peer closed.
Bytes recvMsg(int fd, int ms, bool* closed = nullptr)
{
    pollfd p{fd, POLLIN, 0};
    // A timeout also returns an empty message, but leaves *closed alone, which is how a caller
    // tells silence from a closed peer.
    if (::poll(&p, 1, ms) <= 0)
        return {};
    std::uint8_t buf[2048];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
        if (closed)
            *closed = true;
        return {};
    }
    return Bytes(buf, buf + n);
}

void sendMsg(int fd, char tag, const Bytes& data)
{
    Bytes m{static_cast<std::uint8_t>(tag)};
    m.insert(m.end(), data.begin(), data.end());
    // MSG_NOSIGNAL turns a write to a closed peer into a failed send instead of a SIGPIPE that
    // would end the test process.
    ASSERT_EQ(::send(fd, m.data(), m.size(), MSG_NOSIGNAL), static_cast<ssize_t>(m.size()));
}

TEST(UsbSocket, OneClientAtATime)
{
    ShortDir dir;
    Config c = comConfig(77);
    c.link = LinkKind::Usb;
    c.identity.model = 505;
    SimServer server(c);
    std::string err;
    ASSERT_TRUE(server.startUsb(dir.file("a.usb"), &err)) << err;

    const int first = connectTo(dir.file("a.usb"));
    ASSERT_GE(first, 0);
    // The H is the sign of being accepted. Waiting for it makes sure that the first client holds
    // the device before the second one connects.
    EXPECT_EQ(recvMsg(first, 2000), Bytes{'H'});

    const int second = connectTo(dir.file("a.usb"));
    ASSERT_GE(second, 0) << "the connect itself succeeds";
    bool closed = false;
    EXPECT_TRUE(recvMsg(second, 2000, &closed).empty());
    EXPECT_TRUE(closed) << "a second client is closed at once";
    ::close(second);

    sendMsg(first, 'O', hex("7F 50 04 2D"));
    const Bytes a = recvMsg(first, 2000);
    // One tag byte comes before the 66-byte frame, which also moves the banner from offset 21 to
    // 22.
    ASSERT_EQ(a.size(), 67u);
    EXPECT_EQ(a[0], 'I');
    EXPECT_EQ(std::string(a.begin() + 22, a.begin() + 30), "QM-505 v");
    ::close(first);

    // After the holder left, a new client is served.
    int third = -1;
    // The server may need a moment to notice that the holder has left. A client turned away in
    // that time gets no H, so it is closed and the connect is repeated.
    for (int i = 0; i < 50 && third < 0; ++i) {
        third = connectTo(dir.file("a.usb"));
        if (third >= 0 && recvMsg(third, 500) != Bytes{'H'}) {
            ::close(third);
            third = -1;
        }
    }
    EXPECT_GE(third, 0);
    if (third >= 0)
        ::close(third);
    server.withCore([](Core& core) {
        bool refused = false;
        for (const std::string& l : core.log())
            refused = refused || l == "USB refused second client";
        EXPECT_TRUE(refused);
    });
}

// A host that closes and reconnects at once (a scan, then the open) must
// not be refused as its own second client.
TEST(UsbSocket, AClosedClientIsNoHolderForTheNextOne)
{
    ShortDir dir;
    Config c = comConfig(77);
    c.link = LinkKind::Usb;
    SimServer server(c);
    std::string err;
    ASSERT_TRUE(server.startUsb(dir.file("a.usb"), &err)) << err;
    int refused = 0;
    // Unlike the loop above, there is no second try: each of the 40 connections must get its
    // greeting although the one before was closed just a moment earlier.
    for (int i = 0; i < 40; ++i) {
        const int fd = connectTo(dir.file("a.usb"));
        ASSERT_GE(fd, 0);
        if (recvMsg(fd, 2000) != Bytes{'H'})
            ++refused;
        ::close(fd);
    }
    EXPECT_EQ(refused, 0);
}

TEST(UsbSocket, StallThenResetDeliversTheAnswer)
{
    ShortDir dir;
    Config c = comConfig();
    c.link = LinkKind::Usb;
    Rule r;
    // The rule applies to the version request, so the stall hits the first frame sent below.
    ASSERT_TRUE(parseRule("stall on=ver", &r, nullptr));
    c.rules.push_back(r);
    SimServer server(c);
    std::string err;
    ASSERT_TRUE(server.startUsb(dir.file("b.usb"), &err)) << err;
    const int fd = connectTo(dir.file("b.usb"));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(recvMsg(fd, 2000), Bytes{'H'});
    sendMsg(fd, 'O', hex("7F 50 04 2D"));
    EXPECT_EQ(recvMsg(fd, 2000), Bytes{'S'});
    // The stall must last: no answer may slip out by itself before the reset.
    EXPECT_TRUE(recvMsg(fd, 200).empty());
    // The reset alone releases the held answer, and the request is not sent again.
    sendMsg(fd, 'R', {});
    const Bytes a = recvMsg(fd, 2000);
    ASSERT_EQ(a.size(), 67u);
    EXPECT_EQ(a[0], 'I');
    ::close(fd);
}

TEST(Cli, ServesUntilSigtermThenCleansUpAndWritesStats)
{
    ShortDir dir;
    const std::string sock = dir.file("c.usb");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // execl returns only when it fails. The child then leaves through _exit, so that it does not
    // run the exit handlers it shares with the test process.
    if (pid == 0) {
        const std::string stats = dir.file("stats.txt"), log = dir.file("sim.log"), dump = dir.file("dump");
        ::execl(PROGSIM_EXE, PROGSIM_EXE, "--usb", sock.c_str(), "--model", "505", "--serial", "77", "--profile",
                "rom32k", "--stats", stats.c_str(), "--log", log.c_str(), "--dump-dir", dump.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int fd = -1;
    // The new process needs time to create its socket, so the connect is tried for about 2
    // seconds, 100 times with 20 ms in between.
    for (int i = 0; i < 100 && fd < 0; ++i) {
        fd = connectTo(sock);
        if (fd < 0)
            ::usleep(20000);
    }
    ASSERT_GE(fd, 0);
    EXPECT_EQ(recvMsg(fd, 2000), Bytes{'H'});
    sendMsg(fd, 'O', hex("7F 50 04 2D"));
    EXPECT_EQ(recvMsg(fd, 2000).size(), 67u);
    Bytes sel{0x02};
    for (char ch : std::string("27C256    "))
        sel.push_back(static_cast<std::uint8_t>(ch));
    sendMsg(fd, 'O', codec::hostFrame(0x30, sel));
    // These are the 12-byte selection answer and, further down, the 9-byte write answer, each with
    // its tag byte.
    EXPECT_EQ(recvMsg(fd, 2000).size(), 13u);
    sendMsg(fd, 'O', codec::hostFrame(0x80, hex("00 00 00 00 5A")));
    EXPECT_EQ(recvMsg(fd, 2000).size(), 10u);
    ::close(fd);

    // SIGUSR1 dumps while the simulator keeps running.
    ::kill(pid, SIGUSR1);
    std::string main;
    // Waiting for the full 32768 bytes, and not just for the file to exist, keeps a half-written
    // dump from being compared.
    for (int i = 0; i < 100 && main.size() != 32768; ++i) {
        ::usleep(20000);
        main = readFileBytes(dir.file("dump/27C256.main.bin"));
    }
    ASSERT_EQ(main.size(), 32768u);
    EXPECT_EQ(main[0], '\x5A');
    EXPECT_EQ(main[1], '\xFF');
    // Signal 0 delivers nothing and just checks that the process exists.
    EXPECT_EQ(::kill(pid, 0), 0) << "still running";

    ::kill(pid, SIGTERM);
    int status = 0;
    // Waiting for the exit comes before the files are read, since the statistics are complete only
    // after the shutdown.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st;
    EXPECT_NE(::lstat(sock.c_str(), &st), 0) << "socket removed";
    // Received are 4 + 15 + 9 = 28 bytes: the version request, the selection with 11 data bytes
    // and the write with 5. Sent are 66 + 12 + 9 = 87. The tag bytes are not counted.
    EXPECT_EQ(readFileBytes(dir.file("stats.txt")), "rx_frames=3\nrx_bytes=28\ntx_frames=3\ntx_bytes=87\n");
    const std::string log = readFileBytes(dir.file("sim.log"));
    EXPECT_NE(log.find("RX 50 VER\n"), std::string::npos);
    // Serial 77 is 0x4D, so low byte first the address bytes are 00 4D 00.
    EXPECT_NE(log.find("TX 20 code=04 ad=004D00"), std::string::npos);
}

TEST(Cli, RejectsBadArguments)
{
    const std::string cmd = std::string(PROGSIM_EXE) + " --model 999 --com /tmp/nowhere/COM7 2>/dev/null";
    // system returns a wait status, so the exit code has to be unpacked before it can be compared
    // with 2.
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 2);
}

}  // namespace
}  // namespace progsim::test
