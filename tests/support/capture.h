#pragma once
// Output capture and child-process runs for code that talks to the console.

#include <functional>
#include <string>

// Redirects file descriptor 1 (and stdout) into a buffer for its lifetime.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written so far; ends the capture.
    std::string take();

private:
    int m_saved = -1;
    int m_file = -1;
    bool m_done = false;
};

struct ChildResult {
    bool exited = false;  // ended by exit rather than a signal
    int exitCode = -1;
    int signal = 0;
    std::string out;  // stdout and stderr of the child
};

struct ChildOptions {
    std::string stdinText;      // written to the child's stdin pipe
    bool closeStdin = true;     // close the pipe after the text (EOF)
    // Called in the parent while the child runs, with the child's pid.
    std::function<void(int pid)> whileRunning;
    int timeoutMs = 60000;      // the child is killed after this
};

// Forks; the child gets a pipe dup2'd onto fd 0, its output captured, runs
// body and exits with its result.
ChildResult runInChild(const std::function<int()>& body, const ChildOptions& options = {});

// Waits until process pid sleeps inside read() (from /proc/<pid>/syscall);
// false when it does not within timeoutMs.
bool waitBlockedInRead(int pid, int timeoutMs = 30000);
