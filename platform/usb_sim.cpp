/*
 * Plays the part of a USB programmer over local sockets, where one message stands for one transfer
 * and its first byte tells the kind. scan lists the sockets in a directory; open connects, waits
 * for the greeting and hands the descriptor to a SimUsbDevice, which closes it in the end. The
 * sockets are non-blocking after the connect, so transfers retry and poll against a deadline fixed
 * at the start. The tag handling relies on SOCK_SEQPACKET keeping message bounds.
 */
#include "platform/usb_sim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time as no limit. Less than a whole millisecond
// left counts as 0.
int msUntil(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// A connected, non-blocking socket, or -errno.
int connectTo(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating zero needs room too, so a path as long as sun_path is already refused.
    if (path.size() >= sizeof addr.sun_path)
        return -ENAMETOOLONG;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -errno;
    // The connect runs on a blocking socket; O_NONBLOCK is set after it, so there is no connection
    // in progress to wait for.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved first, since close may change errno.
        int err = errno;
        ::close(fd);
        return -err;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// The paths of the unix sockets that listen, from /proc/net/unix; false
// when that table cannot be read.
bool listeningSockets(std::vector<std::string>& paths)
{
    FILE* f = std::fopen("/proc/net/unix", "re");
    if (!f)
        return false;
    char line[4096];
    if (!std::fgets(line, sizeof line, f)) {  // the header
        std::fclose(f);
        return false;
    }
    while (std::fgets(line, sizeof line, f)) {
        unsigned long flags = 0;
        int pathAt = 0;
        // The flags are the fourth field and the path follows the seventh. sscanf does not count
        // %n, so one conversion is full success and pathAt shows whether the line got that far.
        // For an unnamed socket pathAt lands at the line's end, and the empty path is dropped
        // below.
        if (std::sscanf(line, "%*s %*s %*s %lx %*s %*s %*s %n", &flags, &pathAt) < 1 || pathAt <= 0)
            continue;
        if ((flags & 0x10000UL) == 0)  // __SO_ACCEPTCON: listening
            continue;
        std::string path = line + pathAt;
        while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
            path.pop_back();
        if (!path.empty())
            paths.push_back(path);
    }
    std::fclose(f);
    return true;
}

class SimUsbDevice : public IUsbDevice {
public:
    explicit SimUsbDevice(int fd) : m_fd(fd) {}
    ~SimUsbDevice() override { ::close(m_fd); }

    UsbTransfer bulkIn(unsigned char* buf, int length, int ms) override
    {
        // Fixed once, so interrupted polls and skipped messages do not stretch the wait.
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            int r = ::poll(&p, 1, msUntil(end));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return {UsbStatus::Io, 0};
            if (r == 0)
                return {UsbStatus::Timeout, 0};
            unsigned char msg[1 + kMaxIn];
            // MSG_TRUNC makes recv return the full message length even when the buffer is shorter,
            // which is how an oversized message is noticed.
            ssize_t n = ::recv(m_fd, msg, sizeof msg, MSG_TRUNC);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n < 0)
                return {errno == ECONNRESET ? UsbStatus::NoDevice : UsbStatus::Io, 0};
            // An end of connection reads as 0 bytes, which is why a zero-length transfer needs its
            // own 'Z' message.
            if (n == 0)
                return {UsbStatus::NoDevice, 0};
            switch (msg[0]) {
            case 'I': {
                int data = static_cast<int>(n) - 1;
                // With length 64, a message of 65 bytes just fits and one of 66 overflows. The
                // message has been taken off the socket by then, so its data is gone.
                if (data > length || n > static_cast<ssize_t>(sizeof msg))
                    return {UsbStatus::Overflow, 0};
                std::memcpy(buf, msg + 1, static_cast<size_t>(data));
                return {UsbStatus::Ok, data};
            }
            case 'S': return {UsbStatus::Pipe, 0};
            case 'Z': return {UsbStatus::Ok, 0};
            // This continues the outer loop, so the next message is awaited in the time that
            // remains.
            default: continue;  // a late greeting or an unknown tag
            }
        }
    }

    UsbTransfer bulkOut(const unsigned char* buf, int length, int ms) override
    {
        std::vector<unsigned char> msg(static_cast<size_t>(length) + 1);
        msg[0] = 'O';
        std::memcpy(msg.data() + 1, buf, static_cast<size_t>(length));
        return sendMessage(msg, ms);
    }

    void resetPipes() override
    {
        std::vector<unsigned char> msg{'R'};
        // The short limit keeps a reset from hanging on a peer that does not read.
        sendMessage(msg, 100);
    }

private:
    // Largest data part of a message, the tag byte not counted.
    static constexpr int kMaxIn = 4096;

    UsbTransfer sendMessage(const std::vector<unsigned char>& msg, int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which
            // ends the process by default.
            ssize_t n = ::send(m_fd, msg.data(), msg.size(), MSG_NOSIGNAL);
            // The tag is taken off the count: 64 data bytes go out as 65 and are reported as 64.
            if (n >= 0)
                return {UsbStatus::Ok, static_cast<int>(n) - 1};
            if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)
                return {UsbStatus::NoDevice, 0};
            if (errno == EMSGSIZE)
                return {UsbStatus::Overflow, 0};
            if (errno != EAGAIN && errno != EINTR)
                return {UsbStatus::Io, 0};
            // The clock is read only after a send has failed, so even a time of 0 gets one
            // attempt.
            int wait = msUntil(end);
            if (wait == 0)
                return {UsbStatus::Timeout, 0};
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, wait);
        }
    }

    int m_fd;
};

} // namespace

std::vector<UsbScanEntry> SimUsbBackend::scan(std::vector<std::string>& notes)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(m_dir.c_str())) {
        while (dirent* de = readdir(d)) {
            std::string n = de->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".usb") == 0)
                names.push_back(n);
        }
        closedir(d);
    } else {
        notes.push_back("USB stand-in: no directory " + m_dir);
    }
    // readdir gives no fixed order, and scan has to return a stable one.
    std::sort(names.begin(), names.end());
    // Listening is read from the socket table rather than by connecting: a
    // probe connection would count as the device's one client.
    std::vector<std::string> listening;
    const bool known = listeningSockets(listening);
    std::vector<UsbScanEntry> out;
    for (const std::string& n : names) {
        std::string path = m_dir + "/" + n;
        if (known && std::find(listening.begin(), listening.end(), path) != listening.end()) {
            out.push_back({path, true});
            continue;
        }
        // Not in the table under this name (it may have been bound by
        // another spelling of the path): ask the socket itself.
        int fd = connectTo(path);
        // Names also come here when the socket table could not be read. One that does not accept a
        // connection is noted and left out.
        if (fd < 0) {
            notes.push_back("USB stand-in " + path + ": " + std::strerror(-fd));
            continue;
        }
        ::close(fd);
        out.push_back({path, true});
    }
    return out;
}

UsbOpenResult SimUsbBackend::open(const std::string& path)
{
    UsbOpenResult res;
    int fd = connectTo(path);
    if (fd < 0) {
        // Only a missing file is NotFound; a socket file that nobody serves refuses the connection
        // and reads as NoDevice.
        res.status = fd == -ENOENT ? UsbStatus::NotFound : UsbStatus::NoDevice;
        res.systemError = -fd;
        return res;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(kGreetingMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, msUntil(end));
        if (r < 0 && errno == EINTR)
            continue;
        unsigned char tag = 0;
        // One byte is enough for the tag, and the rest of a longer greeting is discarded with its
        // message. When poll timed out or failed, n is -1 and the checks below sort out the cause.
        ssize_t n = r > 0 ? ::recv(fd, &tag, 1, MSG_TRUNC) : -1;
        // errno belongs to recv only when recv was called, hence the test on r.
        if (n < 0 && r > 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n >= 1 && tag == 'H') {
            // The device now owns fd; status keeps its default of Ok.
            res.device = std::make_unique<SimUsbDevice>(fd);
            return res;
        }
        // Closed at once (another client has the device), silent, or garbled.
        ::close(fd);
        res.status = n == 0 ? UsbStatus::Busy : (r == 0 ? UsbStatus::Timeout : UsbStatus::Io);
        res.systemError = r == 0 ? ETIMEDOUT : 0;
        return res;
    }
}
