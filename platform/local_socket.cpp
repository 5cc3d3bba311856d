/*
 * Delivers one message over a fresh non-blocking Unix stream connection, with a single deadline
 * covering connecting, retrying and writing. sendLocalMessage checks the path, then loops:
 * connectOnce sorts each attempt into connected, busy or failed, sendAll writes after a connect,
 * and only a busy outcome leads to another round. waitWritable and sendAll return errno values,
 * with 0 for success.
 */
#include "platform/local_socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kBusyRetryInterval = std::chrono::milliseconds(5);

// Rounded up, so that a wait never ends before the deadline.
int msLeft(Clock::time_point deadline)
{
    // With 0.2 ms left this gives 1, where truncation would give 0 and make poll return at once; a
    // passed deadline gives 0, not a negative value, which poll takes as no timeout.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Sole owner of a descriptor, so each return and each retry in sendLocalMessage closes its socket;
// copying is off to prevent a double close.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Waits for fd to become writable; 0 when it did, else an errno value.
int waitWritable(int fd, Clock::time_point deadline)
{
    // The time left is worked out anew after each EINTR, so signals cannot stretch the wait.
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        int r = poll(&p, 1, msLeft(deadline));
        if (r > 0)
            return 0;  // writable, or an error the next call reports
        if (r == 0)
            return ETIMEDOUT;
        if (errno != EINTR)
            return errno;
    }
}

enum class ConnectOutcome { Connected, Busy, Failed };

ConnectOutcome connectOnce(int fd, const sockaddr_un& addr, Clock::time_point deadline, int& err)
{
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return ConnectOutcome::Connected;
    err = errno;
    if (err == EAGAIN)
        return ConnectOutcome::Busy;  // listen backlog full
    if (err != EINPROGRESS && err != EINTR)
        return ConnectOutcome::Failed;

    // The connection completes in the background: wait for it, then ask.
    int waited = waitWritable(fd, deadline);
    // A timeout does not show that the server is absent, so it counts as busy; other poll errors
    // are failures.
    if (waited != 0) {
        err = waited;
        return waited == ETIMEDOUT ? ConnectOutcome::Busy : ConnectOutcome::Failed;
    }
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
        err = errno;
        return ConnectOutcome::Failed;
    }
    if (soError == 0)
        return ConnectOutcome::Connected;
    err = soError;
    return soError == EAGAIN ? ConnectOutcome::Busy : ConnectOutcome::Failed;
}

int sendAll(int fd, const char* data, std::size_t count, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < count) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE.
        ssize_t n = send(fd, data + done, count - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (int waited = waitWritable(fd, deadline))
                return waited;
            continue;
        }
        return n < 0 ? errno : EIO;
    }
    return 0;
}

} // namespace

LocalSendResult sendLocalMessage(const std::string& path, const void* bytes, std::size_t count,
                                 int busyLimitMs)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Equality is refused too, because the zeroed address must keep one byte as terminator: a
    // 108-byte sun_path takes at most 107.
    if (path.size() >= sizeof addr.sun_path)
        return {LocalSendStatus::PathTooLong, ENAMETOOLONG};
    // A leading zero byte would select Linux's abstract namespace, and a later one would cut the
    // path short.
    if (path.empty() || path.find('\0') != std::string::npos)
        return {LocalSendStatus::NoServer, EINVAL};
    std::memcpy(addr.sun_path, path.data(), path.size());

    const auto deadline = Clock::now() + std::chrono::milliseconds(busyLimitMs > 0 ? busyLimitMs : 0);
    for (;;) {
        // Each attempt gets a new socket, and with a limit of 0 one attempt is still made.
        Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.get() < 0)
            return {LocalSendStatus::WriteError, errno};

        int err = 0;
        switch (connectOnce(fd.get(), addr, deadline, err)) {
        case ConnectOutcome::Connected:
            if (int wrote = sendAll(fd.get(), static_cast<const char*>(bytes), count, deadline))
                return {LocalSendStatus::WriteError, wrote};
            return {LocalSendStatus::Sent, 0};
        case ConnectOutcome::Failed:
            // ENOENT, ECONNREFUSED and the like: nobody listens there.
            return {LocalSendStatus::NoServer, err};
        case ConnectOutcome::Busy:
            break;
        }
        int left = msLeft(deadline);
        if (left <= 0)
            return {LocalSendStatus::Busy, 0};
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            kBusyRetryInterval, std::chrono::milliseconds(left)));
    }
}
