/*
 * Drives a serial port through a raw, non-blocking descriptor, with the system calls going through
 * a replaceable ITtyOps. TtyPort holds at most one descriptor: openExclusive claims it, setLine
 * configures it, and read, write and drain then use it, giving a negative errno on failure and
 * -EBADF when no port is open. read and write try the call first and poll only when nothing moved,
 * against a deadline fixed at entry.
 */
#include "platform/tty_port.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

class PosixTtyOps : public ITtyOps {
public:
    int open(const char* path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    int flock(int fd, int operation) override { return ::flock(fd, operation); }
    int tcgetattr(int fd, termios* t) override { return ::tcgetattr(fd, t); }
    int tcsetattr(int fd, int action, const termios* t) override { return ::tcsetattr(fd, action, t); }
    int tcdrain(int fd) override { return ::tcdrain(fd); }
    int poll(int fd, short events, int ms) override
    {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, ms);
        // A hang-up alone would make callers loop on reads that give nothing, so it becomes EIO.
        // With POLLIN and POLLHUP together the result stands, and the remaining bytes can still be
        // read.
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL | POLLHUP)) != 0 && (p.revents & events) == 0) {
            errno = EIO;
            return -1;
        }
        return r;
    }
    long read(int fd, void* buf, unsigned long n) override { return ::read(fd, buf, n); }
    long write(int fd, const void* buf, unsigned long n) override { return ::write(fd, buf, n); }
};

// Null selects posixTtyOps. Not owned: the object must outlive its use, including the close of
// ports still open.
ITtyOps* g_ops = nullptr;

using Clock = std::chrono::steady_clock;

int msUntil(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Falls back to -EIO so that a failure with errno 0 is not returned as 0, which means success.
int negErrno() { return errno != 0 ? -errno : -EIO; }

} // namespace

ITtyOps& posixTtyOps()
{
    static PosixTtyOps ops;
    return ops;
}

void setTtyOps(ITtyOps* ops) { g_ops = ops; }

ITtyOps& ttyOps() { return g_ops ? *g_ops : posixTtyOps(); }

TtyPort::~TtyPort() { close(); }

int TtyPort::openExclusive(const std::string& path)
{
    close();
    ITtyOps& ops = ttyOps();
    // O_NONBLOCK keeps the open from waiting for carrier and later reads from blocking; O_NOCTTY
    // stops the tty from becoming the controlling terminal.
    int fd = ops.open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return negErrno();
    // TIOCEXCL makes further opens by unprivileged processes fail; the lock also reveals a holder
    // that opened the tty earlier, provided it uses flock.
    if (ops.ioctl(fd, TIOCEXCL, nullptr) != 0 || ops.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Taken before close, which may overwrite errno.
        int err = negErrno();
        ops.close(fd);
        return err;
    }
    m_fd = fd;
    return 0;
}

unsigned TtyPort::speedOf(int baud)
{
    switch (baud) {
    case 115200: return B115200;
    case 57600: return B57600;
    case 19200: return B19200;
    case 9600: return B9600;
    default: return 0;
    }
}

int TtyPort::setLine(int baud)
{
    if (m_fd < 0)
        return -EBADF;
    ITtyOps& ops = ttyOps();
    speed_t speed = speedOf(baud);
    termios t{};
    int err = 0;
    if (speed == 0)
        err = -EINVAL;
    else if (ops.tcgetattr(m_fd, &t) != 0)
        err = negErrno();
    if (err == 0) {
        cfmakeraw(&t);
        // Gives 8 data bits, no parity and 1 stop bit; with CRTSCTS off the driver does not hold
        // back output on CTS.
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        // With both at 0 a read returns at once with what is there, even nothing, and the waiting
        // is left to poll.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        if (ops.tcsetattr(m_fd, TCSANOW, &t) != 0)
            err = negErrno();
    }
    // Any failure closes the port, so a caller must open it again before another try.
    if (err != 0)
        close();
    return err;
}

void TtyPort::raiseDtrRts()
{
    if (m_fd < 0)
        return;
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    ttyOps().ioctl(m_fd, TIOCMBIS, &dtr);
    ttyOps().ioctl(m_fd, TIOCMBIS, &rts);
}

CtsState TtyPort::cts()
{
    if (m_fd < 0)
        return CtsState::Unknown;
    int status = 0;
    if (ttyOps().ioctl(m_fd, TIOCMGET, &status) != 0)
        return CtsState::Unknown;
    return (status & TIOCM_CTS) != 0 ? CtsState::On : CtsState::Off;
}

int TtyPort::read(unsigned char* buf, int n, int totalMs, int intervalMs)
{
    if (m_fd < 0)
        return -EBADF;
    ITtyOps& ops = ttyOps();
    const auto end = Clock::now() + std::chrono::milliseconds(totalMs);
    int got = 0;
    while (got < n) {
        int wait = msUntil(end);
        // The first byte may take the whole totalMs, later gaps at most intervalMs. With 1000 and
        // 20, a pause at 400 ms waits min(20, 600) = 20 ms and then returns the bytes so far.
        if (got > 0 && wait > intervalMs)
            wait = intervalMs;
        long r = ops.read(m_fd, buf + got, static_cast<unsigned long>(n - got));
        if (r > 0) {
            got += static_cast<int>(r);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR)
            return negErrno();
        // Checked after the read, so totalMs 0 still collects bytes already waiting.
        if (wait == 0)
            break;
        int p = ops.poll(m_fd, POLLIN, wait);
        if (p < 0) {
            if (errno == EINTR)
                continue;
            return negErrno();
        }
        if (p == 0)
            break;
    }
    return got;
}

int TtyPort::write(const unsigned char* buf, int n, int timeoutMs)
{
    if (m_fd < 0)
        return -EBADF;
    ITtyOps& ops = ttyOps();
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int done = 0;
    while (done < n) {
        long r = ops.write(m_fd, buf + done, static_cast<unsigned long>(n - done));
        if (r > 0) {
            done += static_cast<int>(r);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR)
            return negErrno();
        // A full output queue waits here; on timeout the returned count may be below n, and the
        // caller has to compare.
        int wait = msUntil(end);
        if (wait == 0)
            break;
        int p = ops.poll(m_fd, POLLOUT, wait);
        if (p < 0) {
            if (errno == EINTR)
                continue;
            return negErrno();
        }
        if (p == 0)
            break;
    }
    return done;
}

int TtyPort::drain()
{
    if (m_fd < 0)
        return -EBADF;
    return ttyOps().tcdrain(m_fd) == 0 ? 0 : negErrno();
}

void TtyPort::close()
{
    // openExclusive and the destructor rely on this doing nothing when no port is open.
    if (m_fd >= 0) {
        // The exclusive mode outlives this descriptor while another one (the
        // far end of a pty) keeps the tty open; drop it so we can open again.
        ttyOps().ioctl(m_fd, TIOCNXCL, nullptr);
        ttyOps().close(m_fd);
        m_fd = -1;
    }
}
