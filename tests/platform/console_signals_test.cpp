// The handlers change process-wide state, so every case runs in a child.
#include "platform/console_signals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "tests/support/capture.h"

namespace {

// Goes straight to descriptor 1 without stdio buffering, so text written before a signal keeps its
// place and is not lost if the child dies. The empty branch only uses up the result of write.
void say(const char* text)
{
    if (write(1, text, std::char_traits<char>::length(text)) < 0) {
    }
}

void sayFlags(const std::atomic<bool>& ctrlC, const std::atomic<int>& abort)
{
    char line[64];
    std::snprintf(line, sizeof line, "ctrlC=%d abort=%d\n", ctrlC.load() ? 1 : 0, abort.load());
    say(line);
}

TEST(ConsoleSignals, EachSignalEchoesSetsBothFlagsAndKeepsRunning)
{
    for (int sig : {SIGINT, SIGQUIT, SIGHUP}) {
        ChildResult child = runInChild([sig] {
            std::atomic<bool> ctrlC{false};
            std::atomic<int> abort{0};
            installConsoleSignals(&ctrlC, &abort);
            sayFlags(ctrlC, abort);
            // raise() returns only after the handler has run in this thread, so the flags can be
            // read at once.
            raise(sig);
            sayFlags(ctrlC, abort);
            say("still running\n");
            return 0;
        });
        // The default action of all three signals ends the process, so a handler that was not
        // installed shows up here.
        EXPECT_TRUE(child.exited) << strsignal(sig) << " killed it";
        EXPECT_EQ(child.out, "ctrlC=0 abort=0\n^C\nctrlC=1 abort=1\nstill running\n") << strsignal(sig);
    }
}

TEST(ConsoleSignals, EachSignalWakesTheDescriptorUntilDrained)
{
    ChildResult child = runInChild([] {
        std::atomic<bool> ctrlC{false};
        std::atomic<int> abort{0};
        // Read before the install, because the descriptor must be -1 until then.
        const bool before = consoleSignalFd() == -1;
        installConsoleSignals(&ctrlC, &abort);
        // The zero timeout asks for the present state only and never waits.
        auto readable = [] {
            pollfd p{consoleSignalFd(), POLLIN, 0};
            return poll(&p, 1, 0) == 1;
        };
        char line[64];
        const bool idle = !readable();
        raise(SIGINT);
        // Raised twice so that the single drain below has to clear more than one wake-up; the last
        // digit printed proves that it does.
        raise(SIGINT);
        const bool woken = readable();
        drainConsoleSignals();
        // Each digit is one check and 1 means it held, so a failure shows which step went wrong.
        std::snprintf(line, sizeof line, "%d %d %d %d\n", before, idle, woken, !readable());
        say(line);
        return 0;
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.out, "^C\n^C\n1 1 1 1\n");
}

TEST(ConsoleSignals, BlockedReadEndsWithEintr)
{
    // No SA_RESTART: a console question waiting on stdin must come back.
    int ready[2];
    // Through this pipe the child reports that its handlers are installed; a SIGINT sent earlier
    // would simply kill it.
    ASSERT_EQ(pipe(ready), 0);
    ChildOptions options;
    options.closeStdin = false;  // stdin stays open and empty
    options.whileRunning = [&](int pid) {
        // With the parent's write end closed, the read below returns 0 instead of hanging if the
        // child ends before it reports.
        close(ready[1]);
        char c;
        if (read(ready[0], &c, 1) != 1)
            return;
        // The signal must find the child inside its read of stdin.
        waitBlockedInRead(pid);
        kill(pid, SIGINT);
    };
    ChildResult child = runInChild(
        [&] {
            std::atomic<bool> ctrlC{false};
            std::atomic<int> abort{0};
            installConsoleSignals(&ctrlC, &abort);
            if (write(ready[1], "r", 1) != 1)
                return 2;
            char c;
            ssize_t n = read(0, &c, 1);
            // The handler runs before read() returns, which is why "^C" comes before "EINTR" in
            // the expected output.
            say(n < 0 && errno == EINTR ? "EINTR\n" : "read returned\n");
            sayFlags(ctrlC, abort);
            return 0;
        },
        options);
    close(ready[0]);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.out, "^C\nEINTR\nctrlC=1 abort=1\n");
}

TEST(ConsoleSignals, SigtermKeepsItsDefault)
{
    ChildResult child = runInChild([] {
        std::atomic<bool> ctrlC{false};
        std::atomic<int> abort{0};
        installConsoleSignals(&ctrlC, &abort);
        // Nothing after this line should run: the empty output and the recorded signal together
        // show that SIGTERM was left alone.
        raise(SIGTERM);
        say("survived\n");
        return 0;
    });
    EXPECT_FALSE(child.exited);
    EXPECT_EQ(child.signal, SIGTERM);
    EXPECT_EQ(child.out, "");
}

TEST(ConsoleSignals, IgnoreSigpipeSurvivesAWriteToAClosedPipe)
{
    // Exit code 2 means that the pipe could not be made, 1 that the write did not fail with EPIPE.
    ChildResult child = runInChild([] {
        ignoreSigpipe();
        int p[2];
        if (pipe(p) != 0)
            return 2;
        // With no reader left, the write raises SIGPIPE, which kills by default; once ignored, the
        // write fails with EPIPE instead.
        close(p[0]);
        ssize_t n = write(p[1], "x", 1);
        return n < 0 && errno == EPIPE ? 0 : 1;
    });
    EXPECT_TRUE(child.exited) << "signal " << child.signal;
    EXPECT_EQ(child.exitCode, 0);
}

} // namespace
