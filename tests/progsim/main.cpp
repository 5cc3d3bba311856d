// progsim: one simulated programmer on a pseudo-terminal (--com) or on the
// USB stand-in socket (--usb), until SIGTERM or SIGINT.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/progsim/cli_options.h"
#include "tests/progsim/sim_server.h"

using namespace progsim;

// Runs setup, signal loop and shutdown in that order. Exit code 2 means bad arguments, 1 a failed
// setup, final dump or stats file, and 0 a normal end or --help.
int main(int argc, char** argv)
{
    CliOptions opt;
    std::string error;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!parseCli(args, &opt, &error)) {
        std::fprintf(stderr, "progsim: %s\n%s", error.c_str(), cliUsage());
        return 2;
    }
    if (opt.help) {
        std::fputs(cliUsage(), stdout);
        return 0;
    }

    // Signals go to this thread only, through sigwait.
    sigset_t set;
    // The signals are blocked before the server exists because new threads inherit the mask; an
    // unblocked thread could otherwise take SIGTERM with its default action and end the process
    // before the final dump.
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A write to a peer that has closed then fails with EPIPE instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::FILE* logFile = nullptr;
    if (!opt.logPath.empty()) {
        logFile = std::fopen(opt.logPath.c_str(), "w");
        if (!logFile) {
            std::fprintf(stderr, "progsim: cannot write %s\n", opt.logPath.c_str());
            return 1;
        }
    }

    SimServer server(opt.config);
    server.withCore([&](Core& core) {
        // The sink goes in before the loads and the link start. It copies logFile and the flag,
        // since it outlives this lambda.
        if (logFile)
            core.setLogSink([logFile, logTime = opt.logTime](const std::string& line) {
                // Monotonic seconds: the logs of several simulators line up on one clock.
                if (logTime) {
                    timespec now {};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    std::fprintf(logFile, "%lld.%06ld ", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
                }
                std::fprintf(logFile, "%s\n", line.c_str());
                std::fflush(logFile);
            });
        // The first failing load fills error, and the check on error.empty() skips those after it.
        for (const LoadSpec& l : opt.loads)
            if (error.empty() && !core.setArea(l.module, l.area, l.bytes, &error))
                error = "--load " + l.text + ": " + error;
    });
    if (!error.empty()) {
        std::fprintf(stderr, "progsim: %s\n", error.c_str());
        return 1;
    }
    const bool ok = opt.config.link == LinkKind::Com ? server.startCom(opt.comPath, &error)
                                                     : server.startUsb(opt.usbPath, &error);
    if (!ok) {
        std::fprintf(stderr, "progsim: %s\n", error.c_str());
        return 1;
    }

    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0)
            break;
        // SIGUSR1 takes a dump while the simulator runs, and a failed one is only reported. The
        // other three signals leave the loop.
        if (sig == SIGUSR1) {
            if (!opt.dumpDir.empty() && !server.dump(opt.dumpDir, &error))
                std::fprintf(stderr, "progsim: %s\n", error.c_str());
            continue;
        }
        break;
    }
    // The server stops first, so the dump and the statistics below describe the final state.
    server.stop();

    int rc = 0;
    if (!opt.dumpDir.empty() && !server.dump(opt.dumpDir, &error)) {
        std::fprintf(stderr, "progsim: %s\n", error.c_str());
        rc = 1;
    }
    if (!opt.statsPath.empty()) {
        std::string text;
        server.withCore([&](Core& core) { text = core.statsText(); });
        std::ofstream out(opt.statsPath, std::ios::trunc);
        out << text;
        if (!out)
            rc = 1;
    }
    // The sink still holds this pointer, so the close follows the last explicit call on the
    // server.
    if (logFile)
        std::fclose(logFile);
    return rc;
}
