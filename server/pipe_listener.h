#pragma once
// The pipe listener: one thread serving the eight status pipes TavikPipe0..7.
// Each connection carries one message; every kept message reaches the owner
// as a queued signal with the pipe index, the pipe's generation and a copy of
// the text.

#include <QByteArray>
#include <QObject>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

class CPipeServerEnd;

class CPipeListener : public QObject {
    Q_OBJECT
public:
    static constexpr int kPipeCount = 8;
    static constexpr std::size_t kMaxMessage = 128;  // NUL included
    static constexpr int kReadDeadlineMs = 1000;

    explicit CPipeListener(QObject* parent = nullptr);
    ~CPipeListener() override;

    // Creates TavikPipe0..7 in dir.  On failure nothing stays open and error
    // says why; inUse tells that another server listens there.
    bool create(const std::string& dir, std::string* error = nullptr, bool* inUse = nullptr);
    // Starts the serving thread; false when not created or already started.
    bool start();
    // Ends the thread and closes the sockets (their files are removed).
    void stop();

    // Reads every connection already queued on pipe, posts those messages and
    // then drained(pipe).  With advance, the pipe's generation goes up after
    // the marker, so later messages carry the new one.
    void drain(int pipe, bool advance);
    quint32 generation(int pipe) const;

    // The uid every client must have (the effective uid unless set).
    void setPeerUid(uid_t uid) { m_peerUid.store(uid); }
    void setReadDeadlineMs(int ms) { m_deadlineMs.store(ms); }

signals:
    void messageReceived(int pipe, quint32 generation, const QByteArray& text);
    void drained(int pipe, quint32 generation);

private:
    using Clock = std::chrono::steady_clock;

    struct PipeState {
        std::unique_ptr<CPipeServerEnd> end;
        char buf[kMaxMessage + 1] = {};
        std::size_t len = 0;
        Clock::time_point deadline;
        Clock::time_point acceptPause;  // after a failed accept
        bool draining = false;
        bool advanceAfterDrain = false;
    };
    enum class Accept { Taken, None, Refused, Failed };

    void run();
    void takeRequests();
    Accept acceptNext(int i);
    void readConnection(int i);
    void finishConnection(int i, bool eof);
    void finishDrain(int i);
    void wake();

    std::array<PipeState, kPipeCount> m_pipes;
    std::array<std::atomic<quint32>, kPipeCount> m_generation {};
    std::atomic<uid_t> m_peerUid;
    std::atomic<int> m_deadlineMs {kReadDeadlineMs};
    std::atomic<bool> m_stop {false};
    int m_wakeFd = -1;
    std::thread m_thread;

    struct Request {
        bool drain = false;
        bool advance = false;
    };
    std::mutex m_requestLock;
    std::array<Request, kPipeCount> m_requests {};
};
