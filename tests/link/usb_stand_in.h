/*
 * The constructor binds the socket and starts one worker thread, whose loop drops the client on
 * request, accepts, reads one host message, sends the responder's answers and then flushes pushed
 * messages. Test threads reach that loop only through atomics and through the queue, log and
 * counters behind one mutex, and they wait on one condition variable for log entries or delivery.
 * The two descriptors need no lock: the constructor uses them before the thread starts, the
 * destructor after it has been joined.
 */
#pragma once
// A scripted device for the USB stand-in backend: a SOCK_SEQPACKET socket
// that greets with 'H', serves one client at a time, logs what the host
// sends ("O <hex>" for a bulk OUT, "R" for a pipe reset) and answers from a
// script.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

class StandInDevice {
public:
    using Bytes = std::vector<unsigned char>;
    // Messages to send (tag byte first) in answer to one host message.
    using Responder = std::function<std::vector<Bytes>(const Bytes& message)>;

    // The path is unlinked before bind because bind fails on an existing file, even a socket left
    // by an earlier run.
    explicit StandInDevice(const std::string& path, bool listen = true) : m_path(path)
    {
        m_listen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ::unlink(path.c_str());
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The file stays bound, so a connect finds the path but gets ECONNREFUSED instead of
        // ENOENT. Setting m_listen to -1 keeps the destructor from closing the descriptor twice.
        if (!listen) {
            // A socket file nobody listens on.
            ::close(m_listen);
            m_listen = -1;
            return;
        }
        ::listen(m_listen, 4);
        // Started in the body, not in the initialiser list: m_stop and the other members run()
        // uses are declared after m_thread and would not exist yet.
        m_thread = std::thread([this] { run(); });
    }
    ~StandInDevice()
    {
        // The loop polls for at most 5 ms, so it sees the flag soon. The sockets may be closed
        // only after the join, since run() still uses them until then.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_client >= 0)
            ::close(m_client);
        if (m_listen >= 0)
            ::close(m_listen);
        ::unlink(m_path.c_str());
    }
    StandInDevice(const StandInDevice&) = delete;
    StandInDevice& operator=(const StandInDevice&) = delete;

    // The responder runs on the worker thread with m_mutex held, so it must not call push(),
    // log(), count() or the wait methods of the same device: the mutex is not recursive and they
    // would deadlock.
    void setResponder(Responder r)
    {
        std::lock_guard lock(m_mutex);
        m_responder = std::move(r);
    }
    // Sent to the current (or next) client as soon as possible.
    void push(const Bytes& message)
    {
        // With no client connected the message stays in m_outbox and m_delivered lags behind
        // m_pushed.
        std::lock_guard lock(m_mutex);
        m_outbox.push_back(message);
        ++m_pushed;
    }
    // Waits until every pushed message is in the client's socket.
    bool waitDelivered(int ms = 30000) const
    {
        std::unique_lock lock(m_mutex);
        // Both counters are totals since construction: after two pushes the wait ends when
        // m_delivered reaches 2. With nothing pushed it returns true at once.
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_delivered >= m_pushed; });
    }
    // Waits until the log holds an entry equal to entry.
    bool waitLogged(const std::string& entry, int ms = 30000) const
    {
        // The log is never cleared, so an entry from before the call also counts, and a second
        // equal entry cannot be awaited this way.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const std::string& l : m_log)
                if (l == entry)
                    return true;
            return false;
        });
    }
    // Only sets a flag and returns before the close, which run() does so that m_client stays with
    // one thread. A request made while no client is connected is used up, not kept for the next
    // one.
    void disconnect() { m_dropClient = true; }

    std::vector<std::string> log() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    int count(const std::string& prefix) const
    {
        // Works on the copy from log(), so the lock is not held while comparing. "O 01" matches "O
        // 01 FF"; an entry shorter than the prefix does not match.
        int n = 0;
        for (const std::string& l : log())
            n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    int connections() const { return m_connections; }
    int refused() const { return m_refused; }

    static Bytes data(const Bytes& payload)
    {
        Bytes m{'I'};
        m.insert(m.end(), payload.begin(), payload.end());
        return m;
    }

private:
    // No trailing space: bytes 0A FF give "0A FF". For n = 0 the result is empty, so a bare 'O' is
    // logged as "O " with its space.
    static std::string hexOf(const unsigned char* p, size_t n)
    {
        static const char* d = "0123456789ABCDEF";
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            if (i)
                s += ' ';
            s += d[p[i] >> 4];
            s += d[p[i] & 15];
        }
        return s;
    }

    // MSG_PEEK leaves a waiting message in the socket for run() to read; a result of 0 means the
    // peer has closed.
    bool clientGone()
    {
        pollfd p{m_client, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        if (p.revents & (POLLHUP | POLLERR))
            return true;
        char c;
        return ::recv(m_client, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    void run()
    {
        while (!m_stop) {
            if (m_dropClient.exchange(false) && m_client >= 0) {
                ::close(m_client);
                m_client = -1;
            }
            // Without a client only the first entry is polled, and the second keeps revents at 0.
            // The 5 ms timeout bounds how long a push, a drop or a stop waits for an idle loop.
            pollfd p[2] = {{m_listen, POLLIN, 0}, {m_client, POLLIN, 0}};
            ::poll(p, m_client >= 0 ? 2 : 1, 5);
            if (p[0].revents & POLLIN) {
                int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    // A host that closes and reconnects quickly can be seen here before its old
                    // connection's hang-up was handled; without this check it would be refused.
                    if (m_client >= 0 && clientGone()) {
                        ::close(m_client);
                        m_client = -1;
                    }
                    // A refused client is closed without the 'H' greeting.
                    if (m_client >= 0) {
                        ++m_refused;
                        ::close(fd);
                    } else {
                        m_client = fd;
                        ++m_connections;
                        const unsigned char h = 'H';
                        ::send(m_client, &h, 1, MSG_NOSIGNAL);
                    }
                }
            }
            if (m_client >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
                unsigned char buf[8192];
                // After a client was replaced above, p[1] still describes the old one, so the read
                // must not block; EAGAIN then leaves the new connection open.
                ssize_t n = ::recv(m_client, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0 && !(n < 0 && errno == EAGAIN)) {
                    ::close(m_client);
                    m_client = -1;
                } else if (n > 0) {
                    Bytes msg(buf, buf + n);
                    std::vector<Bytes> answers;
                    {
                        std::lock_guard lock(m_mutex);
                        // Message 'O' 01 AB becomes "O 01 AB"; for other tags only the tag
                        // character is logged.
                        m_log.push_back(msg[0] == 'O' ? "O " + hexOf(buf + 1, static_cast<size_t>(n - 1))
                                                      : std::string(1, static_cast<char>(msg[0])));
                        if (m_responder)
                            answers = m_responder(msg);
                    }
                    // Signalled before the answers go out, so waitLogged() returning does not mean
                    // that they were sent.
                    m_changed.notify_all();
                    // Sent outside the lock, so a full client socket does not block test threads.
                    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
                    for (const Bytes& a : answers)
                        ::send(m_client, a.data(), a.size(), MSG_NOSIGNAL);
                }
            }
            if (m_client >= 0) {
                std::deque<Bytes> out;
                {
                    std::lock_guard lock(m_mutex);
                    // Taken in one swap and only while a client is connected. Answers to a message
                    // read in this pass have already gone out ahead of these.
                    out.swap(m_outbox);
                }
                for (const Bytes& a : out)
                    ::send(m_client, a.data(), a.size(), MSG_NOSIGNAL);
                if (!out.empty()) {
                    std::lock_guard lock(m_mutex);
                    // Raised only after the sends, so waitDelivered() cannot return while messages
                    // are still in the local queue.
                    m_delivered += out.size();
                    m_changed.notify_all();
                }
            }
        }
    }

    std::string m_path;
    int m_listen = -1;
    int m_client = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_dropClient{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_refused{0};
    // Mutable so that the const methods can lock and wait.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::size_t m_pushed = 0;
    std::size_t m_delivered = 0;
    Responder m_responder;
    std::deque<Bytes> m_outbox;
    std::vector<std::string> m_log;
};
