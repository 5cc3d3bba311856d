// pipe_listen N [TIMEOUT_MS]: listens as the gang server's end of pipe N in
// the pipe directory and prints each accepted message as one line
// "tag:text" (the NUL dropped).  Ends after an "nvsbl:" message or when no
// message arrived for TIMEOUT_MS (default 20000); exit 0 after "nvsbl:",
// 1 on a time-out, 2 when the pipe cannot be set up.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/runtime_dir.h"
#include "tests/support/pipe_listener.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pipe_listen N [TIMEOUT_MS]\n");
        return 2;
    }
    const int number = std::atoi(argv[1]);
    const int timeoutMs = argc > 2 ? std::atoi(argv[2]) : 20000;
    DirResult dir = pipeDir();
    if (!dir.ok()) {
        std::fprintf(stderr, "pipe_listen: %s\n", dir.error.c_str());
        return 2;
    }
    PipeListener listener(dir.path, number);
    if (!listener.start()) {
        std::fprintf(stderr, "pipe_listen: %s\n", listener.error().c_str());
        return 2;
    }
    // Tells a waiting script that the socket exists.
    std::fprintf(stderr, "pipe_listen: listening on %s\n", listener.path().c_str());
    std::size_t printed = 0;
    for (;;) {
        if (!listener.waitFor(printed + 1, timeoutMs))
            return 1;
        const auto messages = listener.messages();
        for (; printed < messages.size(); ++printed) {
            std::string line = messages[printed];
            if (!line.empty() && line.back() == '\0')
                line.pop_back();
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            if (line.rfind("nvsbl:", 0) == 0)
                return 0;
        }
    }
}
