/*
 * Captures the console output of the test process itself or of a forked child. StdoutCapture
 * points descriptor 1 at a temporary file until take, which the destructor calls too, puts the old
 * one back. runInChild runs a function behind pipes, reads until end of file or the deadline, then
 * reaps the child.
 */
#include "tests/support/capture.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/syscall.h>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    // Text still buffered from before would otherwise end up in the capture.
    std::fflush(stdout);
    char name[] = "/tmp/zelcap-XXXXXX";
    m_file = mkstemp(name);
    // Only the name goes; the file lives until m_file is closed, so nothing is left in /tmp.
    unlink(name);
    m_saved = dup(1);
    dup2(m_file, 1);
}

StdoutCapture::~StdoutCapture() { take(); }

std::string StdoutCapture::take()
{
    // Makes a second call harmless, such as the destructor's after an explicit take.
    if (m_done)
        return {};
    m_done = true;
    std::fflush(stdout);
    dup2(m_saved, 1);
    close(m_saved);
    std::string out;
    lseek(m_file, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(m_file, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(m_file);
    return out;
}

ChildResult runInChild(const std::function<int()>& body, const ChildOptions& options)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return {};
    // fork copies unflushed buffers, and the child would print them again.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        int rc = body();
        std::fflush(stdout);
        std::fflush(stderr);
        // Skips the exit handlers and static destructors inherited from the parent, hence the
        // flushes above.
        _exit(rc);
    }
    close(in[0]);
    // While the parent held this end open, reading would never reach end of file.
    close(out[1]);
    if (!options.stdinText.empty()) {
        ssize_t ignored = write(in[1], options.stdinText.data(), options.stdinText.size());
        (void)ignored;
    }
    if (options.closeStdin)
        close(in[1]);
    if (options.whileRunning)
        options.whileRunning(pid);

    ChildResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    char buf[4096];
    for (;;) {
        // Worked out anew each round, so a child that keeps printing cannot extend its time.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    if (!options.closeStdin)
        close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

bool waitBlockedInRead(int pid, int timeoutMs)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        std::ifstream in(path);
        // The file starts with the call's number only while the process is blocked; for a running
        // one it holds a word, and the extraction fails.
        long nr = -1;
        if (in >> nr && nr == SYS_read)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}
