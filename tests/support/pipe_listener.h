#pragma once
// A stand-in for the gang server's pipe end, for tests and demos.
//
// It listens on the AF_UNIX stream socket <dir>/TavikPipe<n> and handles one
// connection at a time on its own thread: it reads until EOF, 129 bytes or
// 1 s, whichever comes first, records the raw bytes, and accepts the message
// only when it is 1-128 bytes that end in NUL and the client closed its end,
// as the real server does.  Written apart from the client transport so that
// each checks the other.
//
//     TempDir dir;
//     PipeListener listener(dir.path(), 0);
//     ASSERT_TRUE(listener.start()) << listener.error();
//     ... send ...
//     ASSERT_TRUE(listener.waitFor(1, 2000));
//     EXPECT_EQ(listener.messages()[0], std::string("log:Scan end\0", 13));
//
// Every accessor is thread-safe.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PipeConnection {
    std::string bytes;      // what arrived, at most 129 bytes
    bool eof = false;       // the client closed its end within the read time
    bool accepted = false;  // 1-128 bytes, the last one NUL, and eof
};

class PipeListener {
public:
    static constexpr std::size_t kMaxMessage = 128;
    static constexpr int kReadTimeoutMs = 1000;

    // <dir>/TavikPipe<pipeNumber>; nothing is bound until start().
    PipeListener(const std::string& dir, int pipeNumber);
    // Any socket path.
    explicit PipeListener(std::string socketPath);
    ~PipeListener();  // stop()
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // Binds (replacing a stale socket file), listens with the given backlog
    // and starts the thread; accepting begins at once unless paused.  False
    // with error() set when the socket cannot be set up.
    bool start(int backlog = 16, bool paused = false);
    // Ends the thread, closes the socket and removes its file.  Pending
    // connections are dropped unread.
    void stop();

    // While paused no connection is accepted, so new clients queue in the
    // backlog; a connection being read is finished first.
    void pause();
    void resume();

    // Linux queues backlog + 1 connections.  This opens that many idle
    // client connections so that the next client finds the backlog full.
    // The listener must be paused, or they are accepted at once.  Returns
    // the number of connections queued.
    int fillBacklog();
    // Closes the idle connections; once accepted they record as empty.
    void releaseBacklog();

    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }

    std::vector<PipeConnection> connections() const;
    // The raw bytes (NUL included) of the accepted connections, in order.
    std::vector<std::string> messages() const;

    // Waits until at least count messages were accepted; false on time-out.
    bool waitFor(std::size_t count, int timeoutMs) const;
    // Waits until at least count connections were handled, accepted or not.
    bool waitForConnections(std::size_t count, int timeoutMs) const;

private:
    void run();
    PipeConnection readConnection(int fd);
    void wake();

    std::string m_path;
    std::string m_error;
    int m_listenFd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    int m_backlog = 0;
    std::vector<int> m_fillers;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_paused = false;
    bool m_stopping = false;
    std::vector<PipeConnection> m_connections;
};
