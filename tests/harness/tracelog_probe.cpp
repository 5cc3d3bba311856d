// Writes records through g_traceLog for the process-level trace log tests.
//   tracelog_probe [--mkdir-after N] [--threads T] [--records R]
// Each thread writes R records "t<thread> r<record> <payload>\n".  With
// --mkdir-after, ./log is created after N records of the first thread.
// Prints "on=<0|1> path=<path>" on stdout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "common/trace_log.h"

namespace {

const std::string kPayload(120, 'x');

void writeRecords(int thread, int records, int mkdirAfter)
{
    for (int i = 0; i < records; ++i) {
        if (thread == 0 && i == mkdirAfter)
            ::mkdir("log", 0777);
        g_traceLog.printf("t%d r%d %s\n", thread, i, kPayload.c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    int mkdirAfter = -1;
    int threads = 1;
    int records = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mkdir-after") == 0)
            mkdirAfter = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--records") == 0)
            records = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("on=%d path=%s\n", g_traceLog.isOn() ? 1 : 0, g_traceLog.getPath().c_str());

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(writeRecords, t, records, mkdirAfter);
    for (auto& w : workers)
        w.join();
    return 0;
}
