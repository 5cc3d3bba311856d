/*
 * Serves eight socket pipes from one thread built around a poll loop. The loop takes one client
 * per pipe at a time, collects its bytes until it closes, and emits the text with the pipe's
 * generation; a slow client is cut off at its deadline without holding up the other pipes. Callers
 * reach the thread through atomics, a locked request table and an eventfd that ends the poll
 * early. create must come before start, and stop undoes both, so a restart needs create again.
 */
#include "server/pipe_listener.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

#include "server/pipe_server_end.h"
#include "server/server_trace.h"

namespace {
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
}

CPipeListener::CPipeListener(QObject* parent) : QObject(parent), m_peerUid(::geteuid()) {}

CPipeListener::~CPipeListener()
{
    stop();
}

bool CPipeListener::create(const std::string& dir, std::string* error, bool* inUse)
{
    if (inUse)
        *inUse = false;
    if (m_thread.joinable() || m_pipes[0].end) {
        if (error)
            *error = "pipes already created";
        return false;
    }
    for (int i = 0; i < kPipeCount; ++i) {
        auto end = std::make_unique<CPipeServerEnd>(dir + "/TavikPipe" + std::to_string(i));
        PipeCreateResult result = end->create();
        if (!result.ok()) {
            if (error)
                *error = result.error;
            if (inUse)
                *inUse = result.status == PipeCreateStatus::InUse;
            for (PipeState& p : m_pipes)
                p.end.reset();
            return false;
        }
        m_pipes[static_cast<std::size_t>(i)].end = std::move(end);
    }
    return true;
}

bool CPipeListener::start()
{
    if (!m_pipes[0].end || m_thread.joinable())
        return false;
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return false;
    m_stop.store(false);
    m_thread = std::thread([this] { run(); });
    return true;
}

void CPipeListener::stop()
{
    if (m_thread.joinable()) {
        // The flag must be set before the wake, or the thread could wake, see it unset and sleep
        // again. The descriptor and the pipes are released only after the join, as the thread uses
        // them.
        m_stop.store(true);
        wake();
        m_thread.join();
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    for (PipeState& p : m_pipes)
        p.end.reset();
}

void CPipeListener::drain(int pipe, bool advance)
{
    if (pipe < 0 || pipe >= kPipeCount)
        return;
    {
        // The request is recorded before the wake. If the thread is just between takeRequests and
        // poll, the eventfd is readable by the time it polls, so the request is picked up in the
        // next round.
        std::lock_guard<std::mutex> lock(m_requestLock);
        Request& r = m_requests[static_cast<std::size_t>(pipe)];
        r.drain = true;
        r.advance = r.advance || advance;
    }
    wake();
}

quint32 CPipeListener::generation(int pipe) const
{
    return pipe >= 0 && pipe < kPipeCount ? m_generation[static_cast<std::size_t>(pipe)].load() : 0;
}

void CPipeListener::wake()
{
    if (m_wakeFd >= 0) {
        std::uint64_t one = 1;
        ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        (void)n;  // a full counter already wakes the thread
    }
}

void CPipeListener::takeRequests()
{
    std::lock_guard<std::mutex> lock(m_requestLock);
    for (std::size_t i = 0; i < m_requests.size(); ++i) {
        if (!m_requests[i].drain)
            continue;
        m_pipes[i].draining = true;
        m_pipes[i].advanceAfterDrain = m_pipes[i].advanceAfterDrain || m_requests[i].advance;
        m_requests[i] = {};
    }
}

void CPipeListener::finishDrain(int i)
{
    PipeState& p = m_pipes[static_cast<std::size_t>(i)];
    std::atomic<quint32>& gen = m_generation[static_cast<std::size_t>(i)];
    // The marker carries the old generation: at 4 with advance it says 4, and messages after it
    // say 5.
    emit drained(i, gen.load());
    if (p.advanceAfterDrain)
        gen.fetch_add(1);
    p.draining = false;
    p.advanceAfterDrain = false;
}

CPipeListener::Accept CPipeListener::acceptNext(int i)
{
    PipeState& p = m_pipes[static_cast<std::size_t>(i)];
    int fd = p.end->connect();
    if (fd < 0) {
        int err = errno;
        // Nothing to take at the moment; this result is also what tells run that a draining pipe
        // can be finished.
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED)
            return Accept::None;
        // Out of descriptors and the like: keep serving the other pipes and
        // retry this one shortly instead of spinning on a readable socket.
        serverTrace().printf("Error %d.\n", err);
        p.acceptPause = Clock::now() + kAcceptPause;
        return Accept::Failed;
    }
    uid_t peer = 0;
    if (!peerUidAllowed(fd, m_peerUid.load(), &peer)) {
        serverTrace().printf("Pipe %d: client uid %d refused\n", i, static_cast<int>(peer));
        p.end->reconnect();
        return Accept::Refused;
    }
    // Each client starts with an empty buffer and one deadline for its whole message; bytes
    // trickling in do not extend it.
    p.len = 0;
    p.deadline = Clock::now() + std::chrono::milliseconds(m_deadlineMs.load());
    return Accept::Taken;
}

void CPipeListener::readConnection(int i)
{
    PipeState& p = m_pipes[static_cast<std::size_t>(i)];
    const int fd = p.end->connection();
    for (;;) {
        // The buffer holds 129 bytes, one above the limit, so a 129th byte proves a message too
        // long. Leaving here also keeps read from being asked for zero bytes, whose result of 0
        // would look like a close.
        if (p.len > kMaxMessage) {
            finishConnection(i, false);
            return;
        }
        ssize_t n = ::read(fd, p.buf + p.len, sizeof p.buf - p.len);
        if (n > 0) {
            p.len += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            finishConnection(i, true);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        serverTrace().printf("ReadFile... error %d on pipe %d\n", errno, i);
        p.end->reconnect();
        return;
    }
}

// One connection is one message: kept only when it is 1 to 128 bytes long
// and ends with its NUL.  Whatever else arrives is dropped and the pipe goes on.
void CPipeListener::finishConnection(int i, bool eof)
{
    PipeState& p = m_pipes[static_cast<std::size_t>(i)];
    // Closing the connection leaves buf and len intact, so the message can still be checked below
    // while the pipe is free for the next client.
    p.end->reconnect();
    if (!eof || p.len == 0 || p.len > kMaxMessage) {
        serverTrace().printf("ReadFile... reconnect\n");
        return;
    }
    if (p.buf[p.len - 1] != '\0') {
        serverTrace().printf("Not string: %d bytes on pipe %d\n", static_cast<int>(p.len), i);
        return;
    }
    // Cut at the first NUL: "ab", NUL, "cd", NUL passes the checks and gives "ab". The last-byte
    // check above keeps strlen inside the buffer.
    QByteArray text(p.buf, static_cast<qsizetype>(std::strlen(p.buf)));
    serverTrace().printf("rcv %d %s\n", i, text.constData());
    emit messageReceived(i, m_generation[static_cast<std::size_t>(i)].load(), text);
}

void CPipeListener::run()
{
    std::vector<pollfd> fds;
    std::vector<int> owner;  // pipe index per poll entry, -1 for the wake descriptor
    while (!m_stop.load()) {
        takeRequests();
        auto now = Clock::now();
        // A drained pipe is done when nothing is being read and nothing is queued.
        for (int i = 0; i < kPipeCount; ++i) {
            PipeState& p = m_pipes[static_cast<std::size_t>(i)];
            // A taken client ends the loop so that it can be read, and the drain resumes in a
            // later round. A refused one is followed by the next, and a failed accept waits out
            // its pause. finishDrain clears draining, which also ends the loop.
            while (p.draining && p.end->connection() < 0 && p.acceptPause <= now) {
                if (acceptNext(i) == Accept::None)
                    finishDrain(i);
            }
        }

        fds.clear();
        owner.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        owner.push_back(-1);
        Clock::time_point next = Clock::time_point::max();
        for (int i = 0; i < kPipeCount; ++i) {
            PipeState& p = m_pipes[static_cast<std::size_t>(i)];
            if (p.end->connection() >= 0) {
                fds.push_back({p.end->connection(), POLLIN, 0});
                next = std::min(next, p.deadline);
            } else if (p.acceptPause > now) {
                next = std::min(next, p.acceptPause);
                // A paused pipe gets no poll entry, as its readable socket would make poll return
                // at once. Skipping owner too keeps both vectors in step.
                continue;
            } else {
                fds.push_back({p.end->getHandle(), POLLIN, 0});
            }
            owner.push_back(i);
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            // Rounded up: 99.6 ms left is cut to 99 and becomes 100, so poll does not return just
            // short of the deadline and spin. The clamp turns an overdue time into 0, since a
            // negative timeout would wait without end.
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
            timeout = static_cast<int>(std::clamp<long long>(ms, 0, 60000));
        }
        int rc = ::poll(fds.data(), fds.size(), timeout);
        if (rc < 0 && errno != EINTR) {
            serverTrace().printf("poll error %d\n", errno);
            std::this_thread::sleep_for(kAcceptPause);
            continue;
        }

        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the eventfd to zero; left set, it would make each later poll return
            // at once.
            ssize_t n = ::read(m_wakeFd, &count, sizeof count);
            (void)n;
        }
        now = Clock::now();
        for (std::size_t k = 1; k < fds.size(); ++k) {
            const int i = owner[k];
            PipeState& p = m_pipes[static_cast<std::size_t>(i)];
            const bool ready = rc > 0 && (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
            if (fds[k].fd == p.end->connection()) {
                if (ready)
                    readConnection(i);
                // Checked without new data too, but after any reading, so a message completed just
                // in time is kept.
                if (p.end->connection() >= 0 && now >= p.deadline) {
                    serverTrace().printf("ReadFile... time-out on pipe %d\n", i);
                    p.end->reconnect();
                }
            } else if (ready && acceptNext(i) == Accept::Taken) {
                readConnection(i);
            }
        }
    }
}
