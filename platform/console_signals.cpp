#include "platform/console_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may touch nothing but lock-free atomics and write(2).
std::atomic<std::atomic<bool>*> g_ctrlCFlag{nullptr};
std::atomic<std::atomic<int>*> g_abortFlag{nullptr};
// The self-pipe: the handler writes a byte to [1], the event loop reads [0].
int g_signalPipe[2] = {-1, -1};

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);

extern "C" void onConsoleSignal(int)
{
    const int savedErrno = errno;
    if (write(1, "^C\n", 3) < 0) {
        // nothing to do: the flags matter more than the echo
    }
    if (std::atomic<bool>* ctrlC = g_ctrlCFlag.load())
        ctrlC->store(true);
    if (std::atomic<int>* abort = g_abortFlag.load())
        abort->store(1);
    if (g_signalPipe[1] >= 0 && write(g_signalPipe[1], "", 1) < 0) {
        // full: a wake-up is pending anyway
    }
    errno = savedErrno;
}

} // namespace

void installConsoleSignals(std::atomic<bool>* ctrlCPressed, std::atomic<int>* abortFlag)
{
    g_ctrlCFlag.store(ctrlCPressed);
    g_abortFlag.store(abortFlag);
    if (g_signalPipe[0] < 0 && pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        g_signalPipe[0] = g_signalPipe[1] = -1;

    struct sigaction sa {};
    sa.sa_handler = onConsoleSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked console read must end with EINTR
    for (int sig : {SIGINT, SIGQUIT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

int consoleSignalFd()
{
    return g_signalPipe[0];
}

void drainConsoleSignals()
{
    char bytes[64];
    while (g_signalPipe[0] >= 0 && read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
}

void ignoreSigpipe()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}
