#pragma once
// Real-time links of the simulator: a pseudo-terminal (the COM path) or a
// SOCK_SEQPACKET socket (the USB stand-in), served by a thread that drives a
// Core on CLOCK_MONOTONIC.  Used by the CLI and, in-process, by tests.
//
// USB stand-in messages (one message = one bulk transfer, first byte a tag):
//   host -> sim: 'O' + frame bytes, 'R' reset pipes
//   sim -> host: 'H' greeting, 'I' + data, 'S' next read stalls, 'Z' zero-length transfer
// A second client is accepted and closed at once (busy).

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/progsim/progsim_core.h"

namespace progsim {

// Microseconds of CLOCK_MONOTONIC.
Micros monotonicMicros();
// Sleeps until the absolute CLOCK_MONOTONIC instant (µs).
void sleepUntil(Micros deadline);

class SimServer {
public:
    explicit SimServer(Config cfg);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Opens a pty and makes linkPath a symlink to its slave; cfg.link must be Com.
    bool startCom(const std::string& linkPath, std::string* error);
    // Listens on a SOCK_SEQPACKET socket at socketPath; cfg.link must be Usb.
    bool startUsb(const std::string& socketPath, std::string* error);
    // Stops the thread, closes the links, removes the symlink or socket.
    void stop();
    bool running() const { return m_thread.joinable(); }

    // Runs fn on the core under the server's lock.
    void withCore(const std::function<void(Core&)>& fn);
    // The slave device ("/dev/pts/N") of a COM server.
    const std::string& slavePath() const { return m_slavePath; }
    // Writes every module's areas to dir (the CLI's SIGUSR1 and exit dumps).
    bool dump(const std::string& dir, std::string* error);

private:
    void runCom();
    void runUsb();
    bool sendPending();

    std::unique_ptr<Core> m_core;
    std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_wakePipe[2] = {-1, -1};
    int m_masterFd = -1;
    int m_slaveFd = -1;
    int m_listenFd = -1;
    int m_clientFd = -1;
    std::string m_linkPath;     // symlink (COM) or socket path (USB)
    std::string m_slavePath;
    std::deque<std::vector<std::uint8_t>> m_pendingOut;  // not yet accepted by the host side
};

}  // namespace progsim
