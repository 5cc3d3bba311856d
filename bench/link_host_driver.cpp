/*
 * Runs the simulator as a child process and measures one exchange with it over the host link. A
 * caller goes through SimProcess::start, openHostLink, runExchange, closeHostLink and
 * SimProcess::stop in that order, since the link needs the simulator's path and the statistics are
 * read once the child has ended. The child's link, memory image and statistics share one temporary
 * directory, which lives as long as the SimProcess. The link settings and environment variables
 * belong to the whole process, so one host link is driven at a time.
 */
#include "bench/link_host_driver.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/settings_vars.h"
#include "link/device_fields.h"
#include "link/link_context.h"
#include "link/packet_port.h"
#include "link/port_choice.h"
#include "link/request_queue.h"

extern char** environ;

namespace linkbench {

namespace {

double cpuMicrosNow()
{
    // RUSAGE_SELF sums the threads of this process and leaves out the simulator child, so the
    // difference of two calls is the host side's cost alone.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return us(ru.ru_utime) + us(ru.ru_stime);
}

} // namespace

std::string simulatorPath()
{
    if (const char* env = std::getenv("PROGSIM_EXE"))
        return env;
#ifdef PROGSIM_EXE
    return PROGSIM_EXE;
#else
    return "progsim";
#endif
}

SimProcess::~SimProcess()
{
    // The child has to end before its directory is removed, because its link and statistics file
    // are in there.
    stop();
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

bool SimProcess::start(const std::string& exe, const SimOptions& options, std::string* error)
{
    char templ[] = "/tmp/zlb.XXXXXX";  // short: sun_path holds 107 bytes
    if (!mkdtemp(templ)) {
        *error = "mkdtemp failed";
        return false;
    }
    m_dir = templ;
    m_usb = options.usb;
    m_link = m_dir + (m_usb ? "/a.usb" : "/COM7");
    std::vector<std::string> args{exe, m_usb ? "--usb" : "--com", m_link, "--model", "401", "--serial", "1",
                                  "--profile", options.profile, "--seed", "1", "--stats", m_dir + "/stats"};
    if (options.baud > 0) {
        args.push_back("--baud");
        args.push_back(std::to_string(options.baud));
    }
    if (!options.mainImage.empty()) {
        const std::string image = m_dir + "/main.bin";
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(options.mainImage.data()),
                   static_cast<std::streamsize>(options.mainImage.size()));
        args.push_back("--load");
        args.push_back(options.profile + "=" + image);
    }
    args.insert(args.end(), options.extra.begin(), options.extra.end());
    // argv points into the strings of args, so args must not grow or change from here until the
    // spawn. The closing null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number directly. Setting m_pid to -1 keeps stop() from
    // signalling a process that was never started.
    if (posix_spawn(&m_pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        *error = "cannot start " + exe;
        return false;
    }
    // Polls up to 500 times with 10 ms between, about 5 s in all. lstat looks at the path itself,
    // so a symbolic link counts as soon as it exists. On a timeout m_pid stays set, and stop() or
    // the destructor ends the child.
    for (int i = 0; i < 500; ++i) {
        struct stat st {};
        if (lstat(m_link.c_str(), &st) == 0)
            return true;
        int status = 0;
        // The child ended early and this call has already reaped it, so its pid must not be used
        // again.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            *error = "the simulator ended at start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "the simulator's link did not appear";
    return false;
}

SimStats SimProcess::stop()
{
    SimStats s;
    if (m_pid <= 0)
        return s;
    // The blocking wait comes before the file is opened, so the statistics are read after the
    // child has finished writing. A second stop() finds m_pid at -1 and returns zeros.
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    std::ifstream in(m_dir + "/stats");
    std::string line;
    while (std::getline(in, line)) {
        // Each line has the form key=number; "rx_bytes=2048" sets rxBytes to 2048. Lines without
        // '=' and unknown keys are skipped.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const uint64_t v = std::strtoull(line.c_str() + eq + 1, nullptr, 10);
        if (key == "rx_frames")
            s.rxFrames = v;
        else if (key == "rx_bytes")
            s.rxBytes = v;
        else if (key == "tx_frames")
            s.txFrames = v;
        else if (key == "tx_bytes")
            s.txBytes = v;
    }
    return s;
}

int openHostLink(const SimProcess& sim, const std::string& moduleName)
{
    // The variable of the other link type is cleared as well, so that a COM case run after a USB
    // case does not inherit its setting.
    if (sim.usb()) {
        setenv("ZEL_USB_BACKEND", ("sim:" + sim.dir()).c_str(), 1);
        unsetenv("ZEL_COM_PORTS");
    } else {
        setenv("ZEL_COM_PORTS", ("COM7=" + sim.linkPath()).c_str(), 1);
        unsetenv("ZEL_USB_BACKEND");
    }
    resetLinkContext();
    linkDeviceFields().moduleName = moduleName;
    linkUsbCom = sim.usb() ? 0 : 1;
    linkPort = sim.usb() ? "USB0" : "COM7";
    initPacketPool();
    return openPort(-1);
}

void closeHostLink()
{
    if (g_link.ser)
        g_link.ser->close();
    resetLinkContext();
}

ExchangeResult runExchange(bool write, int count, int blockSize, std::vector<uint8_t>& data)
{
    ExchangeResult res;
    // The buffer gets its full size up front, because replies are copied straight to their
    // offsets.
    if (!write)
        data.assign(static_cast<size_t>(count) * static_cast<size_t>(blockSize), 0);
    const double cpu0 = cpuMicrosNow();
    const auto t0 = std::chrono::steady_clock::now();
    setPktFlags(1);
    int sent = 0;
    int answered = 0;
    // Sending goes on until the pool is empty or the requests are used up; then one reply is read
    // and its packet returned, which makes room for the next request.
    while (answered < count && res.rc == 0) {
        // As many requests in flight as the pool gives.
        while (sent < count) {
            ReqPacket* p = getPacket();
            if (!p)
                break;
            p->flags = getPktFlags();
            p->cm = write ? CM_WR : CM_REA;
            p->sub = 0;
            // Addresses follow the send count: with 256-byte blocks, request 3 starts at 768.
            p->pa = static_cast<uint32_t>(sent) * static_cast<uint32_t>(blockSize);
            p->sz = static_cast<uint16_t>(blockSize);
            if (write)
                std::memcpy(p->data, data.data() + static_cast<size_t>(sent) * static_cast<size_t>(blockSize),
                            static_cast<size_t>(blockSize));
            if (sendrq(p) != 0) {
                res.rc = -1;
                break;
            }
            ++sent;
        }
        if (res.rc != 0)
            break;
        ReqPacket* out = nullptr;
        if (readrq(&out) != 0) {
            res.rc = -1;
            break;
        }
        // The place in data comes from the number of replies so far and not from an address in the
        // reply, so this relies on replies arriving in request order.
        if (!write)
            std::memcpy(data.data() + static_cast<size_t>(answered) * static_cast<size_t>(blockSize), out->data,
                        static_cast<size_t>(blockSize));
        putPacket(out);
        ++answered;
    }
    // Abort is inside the timed span and also runs after a failed send or read. bytesMoved counts
    // answered blocks, not sent ones.
    Abort();
    res.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    res.cpuMicros = cpuMicrosNow() - cpu0;
    res.bytesMoved = static_cast<uint64_t>(answered) * static_cast<uint64_t>(blockSize);
    return res;
}

} // namespace linkbench
