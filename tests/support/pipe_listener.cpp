/*
 * Runs a Unix-domain socket server on a thread of its own and keeps a record of what each handled
 * client sent. start() sets up the socket and a wake-up pipe, then launches run(), which polls
 * both, accepts one client at a time, reads it through readConnection() and appends the result.
 * Test threads set the pause and stop flags under m_mutex; resume() and stop() also write to the
 * pipe so that a blocked poll() returns and sees them. The waiting calls sleep on m_changed, which
 * run() signals after each record. Records outlive stop(), and a later start() adds to them.
 */
#include "tests/support/pipe_listener.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Rejects a path that leaves no room for its closing NUL. On Linux sun_path has 108 bytes, so 107
// characters fit and 108 do not. The memcpy adds no NUL itself; the zeroed struct supplies it.
bool makeAddress(const std::string& path, sockaddr_un& addr)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace

PipeListener::PipeListener(const std::string& dir, int pipeNumber)
    : m_path(dir + "/TavikPipe" + std::to_string(pipeNumber))
{
}

PipeListener::PipeListener(std::string socketPath) : m_path(std::move(socketPath)) {}

PipeListener::~PipeListener() { stop(); }

bool PipeListener::start(int backlog, bool paused)
{
    // The thread stays joinable until stop() joins it, so stop() must come between two starts.
    if (m_thread.joinable()) {
        m_error = "already started";
        return false;
    }
    sockaddr_un addr;
    if (!makeAddress(m_path, addr)) {
        m_error = "socket path does not fit: " + m_path;
        return false;
    }
    struct stat st {};
    // Only a socket is removed. lstat() does not follow a symbolic link, so a link or an ordinary
    // file at this path stays, and bind() then fails with an error.
    if (lstat(m_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        unlink(m_path.c_str());

    // Non-blocking, so that accept4() cannot hang the thread if the client is gone again by the
    // time poll() has reported it.
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        m_error = errnoText("socket");
        return false;
    }
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listenFd, backlog) != 0) {
        m_error = errnoText("bind/listen");
        close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = errnoText("pipe2");
        close(m_listenFd);
        m_listenFd = -1;
        // bind() has already created the socket file, so this failure must remove it as well as
        // close the descriptor.
        unlink(m_path.c_str());
        return false;
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    m_backlog = backlog;
    m_paused = paused;
    m_stopping = false;
    // Started last: the thread reads the descriptors without the lock, so they must be set before
    // it exists.
    m_thread = std::thread(&PipeListener::run, this);
    return true;
}

void PipeListener::stop()
{
    // Join before closing anything: the thread polls these descriptors without the lock, and a
    // closed number could be reused elsewhere in the process. A second call finds nothing to join
    // and each descriptor at -1, so it does nothing.
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
    }
    releaseBacklog();
    // Only a listener that has bound the path unlinks it; one that never started leaves a file of
    // that name alone.
    if (m_listenFd >= 0) {
        close(m_listenFd);
        m_listenFd = -1;
        unlink(m_path.c_str());
    }
    for (int* fd : {&m_wakeRead, &m_wakeWrite}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void PipeListener::pause()
{
    // No wake-up is needed here: if a client ends the current poll(), run() checks the flag again
    // before it accepts.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = true;
}

void PipeListener::resume()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paused = false;
    }
    // While paused the thread polls only the pipe, so without this byte it would not notice
    // clients already queued.
    wake();
}

int PipeListener::fillBacklog()
{
    sockaddr_un addr;
    if (!makeAddress(m_path, addr))
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    int queued = 0;
    // Makes backlog + 1 attempts, so a backlog of 2 gives up to 3 fillers. The sockets are
    // non-blocking, so a connect to a full queue fails at once instead of hanging with the mutex
    // held; clients already waiting thus lower the returned count.
    for (int i = 0; i <= m_backlog; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            break;
        }
        m_fillers.push_back(fd);
        ++queued;
    }
    return queued;
}

void PipeListener::releaseBacklog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int fd : m_fillers)
        close(fd);
    m_fillers.clear();
}

void PipeListener::wake()
{
    if (m_wakeWrite >= 0) {
        char c = 1;
        if (write(m_wakeWrite, &c, 1) < 0) {
            // a full pipe already holds a wake-up
        }
    }
}

std::vector<PipeConnection> PipeListener::connections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

std::vector<std::string> PipeListener::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const PipeConnection& c : m_connections)
        if (c.accepted)
            out.push_back(c.bytes);
    return out;
}

bool PipeListener::waitFor(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before the first sleep, so messages that arrived earlier count and a
    // count of 0 returns true at once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        std::size_t accepted = 0;
        for (const PipeConnection& c : m_connections)
            accepted += c.accepted ? 1 : 0;
        return accepted >= count;
    });
}

bool PipeListener::waitForConnections(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_connections.size() >= count; });
}

void PipeListener::run()
{
    for (;;) {
        bool paused;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
            paused = m_paused;
        }
        pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        // When paused only the first entry is polled; the socket's revents then keeps its initial
        // 0 and the accept step is skipped.
        int r = poll(fds, paused ? 1 : 2, -1);
        if (r < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Empties the pipe, so that several wake-ups cost one pass and the next poll() can
            // sleep again. The read end is non-blocking, which ends the loop.
            while (read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (paused || !(fds[1].revents & POLLIN))
            continue;
        {
            // pause() may have come while poll() waited.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_paused || m_stopping)
                continue;
        }
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        PipeConnection conn = readConnection(fd);
        // The server end is closed before the record appears, so a waiter that sees the record
        // knows the connection is finished.
        close(fd);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.push_back(std::move(conn));
        }
        m_changed.notify_all();
    }
}

PipeConnection PipeListener::readConnection(int fd)
{
    PipeConnection conn;
    // One deadline for the whole message; data that arrives in pieces does not extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    char buf[kMaxMessage + 1];
    while (conn.bytes.size() <= kMaxMessage) {
        // Asks for what is still missing up to 129 bytes, which is at least 1 here, so a result of
        // 0 can only mean end of file. A 128-byte message needs one more read to see that end; a
        // 129th byte ends the loop and gets the message refused.
        ssize_t n = read(fd, buf, sizeof buf - conn.bytes.size());
        if (n > 0) {
            conn.bytes.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            conn.eof = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        // The result is not needed: after data, a hang-up, a signal or a time-out the next read()
        // decides, and the deadline check ends the wait.
        poll(&p, 1, static_cast<int>(left));
    }
    conn.accepted = conn.eof && !conn.bytes.empty() && conn.bytes.size() <= kMaxMessage &&
                    conn.bytes.back() == '\0';
    return conn;
}
