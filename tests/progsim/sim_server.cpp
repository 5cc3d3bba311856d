/*
 * Runs a Core against the real monotonic clock and connects it to a host, through a
 * pseudo-terminal or through a Unix socket that stands in for USB. A start method sets up the
 * descriptors and launches one worker thread, whose loop sends the core's due output, sleeps until
 * the next due time or an event, and feeds in what the host wrote. The mutex guards the core,
 * which withCore() and dump() can reach from other threads. stop() wakes and joins the worker
 * before closing its descriptors.
 */
#include "tests/progsim/sim_server.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace progsim {

namespace {

// Longest wait when nothing is scheduled; a stop request wakes us anyway.
constexpr Micros kIdleWaitUs = 200000;

// Reads errno, so it must run before any call that may change it; in return fail(sysError(...))
// the text is built before fail() closes descriptors.
std::string sysError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Resetting to -1 lets cleanup paths overlap: a second call does nothing.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Negatives are clamped because ppoll() rejects a negative timeout, which would end the worker
// loops. Example: 1500000 becomes 1 s and 500000000 ns.
timespec toTimespec(Micros us)
{
    if (us < 0)
        us = 0;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(us / 1000000);
    ts.tv_nsec = static_cast<long>((us % 1000000) * 1000);
    return ts;
}

}  // namespace

Micros monotonicMicros()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Micros>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void sleepUntil(Micros deadline)
{
    const timespec ts = toTimespec(deadline);
    // With an absolute deadline the call can be repeated after a signal without lengthening the
    // sleep. clock_nanosleep() returns the error number instead of setting errno.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

SimServer::SimServer(Config cfg) : m_core(std::make_unique<Core>(std::move(cfg))) {}

SimServer::~SimServer()
{
    stop();
}

bool SimServer::startCom(const std::string& linkPath, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        closeFd(m_masterFd);
        closeFd(m_slaveFd);
        return false;
    };
    if (m_core->link() != LinkKind::Com)
        return fail("the core is not configured for COM");
    m_masterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_masterFd < 0)
        return fail(sysError("posix_openpt"));
    if (::grantpt(m_masterFd) != 0 || ::unlockpt(m_masterFd) != 0)
        return fail(sysError("grantpt/unlockpt"));
    char name[128];
    if (::ptsname_r(m_masterFd, name, sizeof name) != 0)
        return fail(sysError("ptsname"));
    m_slavePath = name;
    // Our own slave descriptor keeps the master from reading EIO while the
    // host has the port closed (the scan opens, closes and opens again).
    m_slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveFd < 0)
        return fail(sysError("open " + m_slavePath));
    // Raw mode keeps the line discipline from echoing, translating or line-buffering the binary
    // frames.
    termios t;
    if (::tcgetattr(m_slaveFd, &t) == 0) {
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(m_slaveFd, TCSANOW, &t);
    }
    ::fcntl(m_masterFd, F_SETFL, ::fcntl(m_masterFd, F_GETFL) | O_NONBLOCK);
    ::unlink(linkPath.c_str());
    if (::symlink(name, linkPath.c_str()) != 0)
        return fail(sysError("symlink " + linkPath));
    // Set as soon as the link exists, so that stop() removes it even if pipe2() fails.
    m_linkPath = linkPath;
    // Non-blocking because the worker drains the pipe until read() fails; on a blocking pipe that
    // last read would hang.
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(sysError("pipe"));
    m_stop = false;
    m_thread = std::thread([this] { runCom(); });
    return true;
}

bool SimServer::startUsb(const std::string& socketPath, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        closeFd(m_listenFd);
        return false;
    };
    if (m_core->link() != LinkKind::Usb)
        return fail("the core is not configured for USB");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating NUL needs a byte of sun_path too, hence >= here and size() + 1 in the copy.
    if (socketPath.size() >= sizeof addr.sun_path)
        return fail("socket path longer than " + std::to_string(sizeof addr.sun_path - 1) + " bytes: " + socketPath);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // SOCK_SEQPACKET preserves message boundaries, so one message can carry one USB transfer.
    m_listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return fail(sysError("socket"));
    ::unlink(socketPath.c_str());
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail(sysError("bind " + socketPath));
    if (::listen(m_listenFd, 4) != 0)
        return fail(sysError("listen"));
    m_linkPath = socketPath;
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(sysError("pipe"));
    m_stop = false;
    m_thread = std::thread([this] { runUsb(); });
    return true;
}

// May be called repeatedly. The flag is set before the wake byte is written, so the worker sees it
// once ppoll() returns; descriptors are closed after the join because the worker uses them until
// it exits.
void SimServer::stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        const char c = 'x';
        [[maybe_unused]] ssize_t n = ::write(m_wakePipe[1], &c, 1);
        m_thread.join();
    }
    closeFd(m_clientFd);
    closeFd(m_listenFd);
    closeFd(m_masterFd);
    closeFd(m_slaveFd);
    closeFd(m_wakePipe[0]);
    closeFd(m_wakePipe[1]);
    if (!m_linkPath.empty()) {
        ::unlink(m_linkPath.c_str());
        m_linkPath.clear();
    }
}

// The callback runs with the mutex held: it stalls the worker meanwhile, and calling withCore() or
// dump() from inside it would deadlock.
void SimServer::withCore(const std::function<void(Core&)>& fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    fn(*m_core);
}

bool SimServer::dump(const std::string& dir, std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_core->dumpAll(dir, error);
}

// Writes queued output; false when the peer is gone.
bool SimServer::sendPending()
{
    // The worker calls this with the mutex held. EAGAIN and EINTR leave the message at the front
    // for a later pass and still count as success.
    while (!m_pendingOut.empty()) {
        std::vector<std::uint8_t>& msg = m_pendingOut.front();
        if (m_masterFd >= 0) {
            const ssize_t n = ::write(m_masterFd, msg.data(), msg.size());
            if (n < 0)
                return errno == EAGAIN || errno == EINTR;
            // The tty is a byte stream and may take part of a message: if 60 of 100 bytes go out,
            // 40 stay queued until POLLOUT.
            msg.erase(msg.begin(), msg.begin() + n);
            if (!msg.empty())
                return true;
        } else {
            if (m_clientFd < 0) {
                m_pendingOut.clear();
                return true;
            }
            // A SOCK_SEQPACKET message goes out whole or not at all, so there is no remainder to
            // keep. MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
            const ssize_t n = ::send(m_clientFd, msg.data(), msg.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0)
                return errno == EAGAIN || errno == EINTR;
        }
        m_pendingOut.pop_front();
    }
    return true;
}

void SimServer::runCom()
{
    std::vector<std::uint8_t> buf(4096);
    // Our slave descriptor keeps the tty from its last close, so the host's
    // TIOCEXCL would stay set and refuse the host's own reopen (root aside);
    // the host keeps other openers out with its flock anyway.
    const bool clearExclusive = ::geteuid() != 0;
    while (!m_stop) {
        if (clearExclusive)
            ::ioctl(m_slaveFd, TIOCNXCL);
        Micros wait;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const Micros now = monotonicMicros();
            std::vector<std::uint8_t> out = m_core->poll(now);
            if (!out.empty())
                m_pendingOut.push_back(std::move(out));
            sendPending();
            const Micros due = m_core->nextDueTime();
            // Output due 3000 us ahead gives a 3 ms wait; a due time one second ahead is cut to
            // 200 ms and the loop goes round again.
            wait = due == kNever ? kIdleWaitUs : std::min(kIdleWaitUs, due - now);
        }
        pollfd fds[2] = {{m_masterFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        // POLLOUT is requested only with output waiting; otherwise a writable descriptor would
        // make ppoll() return at once, pass after pass.
        if (!m_pendingOut.empty())
            fds[0].events |= POLLOUT;
        const timespec ts = toTimespec(wait);
        const int rc = ::ppoll(fds, 2, &ts, nullptr);
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            char c[16];
            while (::read(m_wakePipe[0], c, sizeof c) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_masterFd, buf.data(), buf.size());
            if (n > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_core->feed(buf.data(), static_cast<std::size_t>(n), monotonicMicros());
            }
        }
    }
}

void SimServer::runUsb()
{
    std::vector<std::uint8_t> buf(8192);
    while (!m_stop) {
        Micros wait;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const Micros now = monotonicMicros();
            // Due transfers are taken from the core even without a client and dropped, so they do
            // not pile up for the next one.
            for (Transfer& t : m_core->pollTransfers(now)) {
                if (m_clientFd < 0)
                    continue;
                std::vector<std::uint8_t> msg;
                switch (t.kind) {
                case Transfer::Kind::Data:
                    msg.push_back('I');
                    msg.insert(msg.end(), t.bytes.begin(), t.bytes.end());
                    break;
                case Transfer::Kind::ZeroLength: msg.push_back('Z'); break;
                case Transfer::Kind::Stall: msg.push_back('S'); break;
                // Messages queued but not yet sent are discarded with the connection; continue
                // then moves to the next transfer, which the m_clientFd test drops.
                case Transfer::Kind::Disconnect:
                    m_pendingOut.clear();
                    closeFd(m_clientFd);
                    m_core->clientDisconnected(now);
                    continue;
                }
                m_pendingOut.push_back(std::move(msg));
            }
            // Losing the client takes the same three steps throughout this loop: empty the queue,
            // close the descriptor, tell the core.
            if (!sendPending()) {
                m_pendingOut.clear();
                closeFd(m_clientFd);
                m_core->clientDisconnected(now);
            }
            const Micros due = m_core->nextDueTime();
            wait = due == kNever ? kIdleWaitUs : std::min(kIdleWaitUs, due - now);
        }
        pollfd fds[3] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}, {m_clientFd, POLLIN, 0}};
        if (!m_pendingOut.empty())
            fds[2].events |= POLLOUT;
        const nfds_t nfds = m_clientFd >= 0 ? 3 : 2;
        const timespec ts = toTimespec(wait);
        const int rc = ::ppoll(fds, nfds, &ts, nullptr);
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            char c[16];
            while (::read(m_wakePipe[0], c, sizeof c) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                // A client that closed before the newcomer connected may not
                // have been noticed yet (both events in one poll): it is gone,
                // so the newcomer is no second client.
                if (m_clientFd >= 0) {
                    pollfd old{m_clientFd, 0, 0};
                    // POLLHUP and POLLERR are reported even with no events requested, and the zero
                    // timeout keeps this check from waiting.
                    if (::poll(&old, 1, 0) > 0 && (old.revents & (POLLHUP | POLLERR))) {
                        m_pendingOut.clear();
                        closeFd(m_clientFd);
                        m_core->clientDisconnected(monotonicMicros());
                    }
                }
                if (m_clientFd >= 0) {
                    // One client at a time: the newcomer is told "busy" by a close.
                    ::close(fd);
                    m_core->clientRefused(monotonicMicros());
                } else {
                    m_clientFd = fd;
                    // Sent directly, not queued: the queue is empty while no client is connected,
                    // so the greeting comes before any answer.
                    const char hello = 'H';
                    ::send(m_clientFd, &hello, 1, MSG_NOSIGNAL);
                    m_core->clientConnected(monotonicMicros());
                }
            }
        }
        if (nfds == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(m_clientFd, buf.data(), buf.size(), 0);
            std::lock_guard<std::mutex> lock(m_mutex);
            const Micros now = monotonicMicros();
            if (n <= 0) {
                m_pendingOut.clear();
                closeFd(m_clientFd);
                m_core->clientDisconnected(now);
            } else if (buf[0] == 'O') {
                // The tag is skipped: a five-byte message feeds four bytes, and a lone 'O' feeds
                // none.
                m_core->feed(buf.data() + 1, static_cast<std::size_t>(n - 1), now);
            } else if (buf[0] == 'R') {
                // Output the core has already handed over is cleared here; resetPipes() covers
                // what the core still holds.
                m_pendingOut.clear();
                m_core->resetPipes(now);
            } else {
                m_core->logLine("ERR unknown USB message tag " + std::to_string(buf[0]));
            }
        }
    }
}

}  // namespace progsim
