#pragma once
// A serial line over termios: exclusive open, raw 8N1, modem lines, reads
// and writes bounded by poll.  Errors are returned, never traced; the COM
// transport above turns them into its trace lines.

#include <string>

struct termios;

// The system calls the port makes, as a seam so tests can fail any of them.
class ITtyOps {
public:
    virtual ~ITtyOps() = default;
    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual int flock(int fd, int operation) = 0;
    virtual int tcgetattr(int fd, termios* t) = 0;
    virtual int tcsetattr(int fd, int action, const termios* t) = 0;
    virtual int tcdrain(int fd) = 0;
    virtual int poll(int fd, short events, int ms) = 0;  // poll() on one fd
    virtual long read(int fd, void* buf, unsigned long n) = 0;
    virtual long write(int fd, const void* buf, unsigned long n) = 0;
};

// The plain system calls.
ITtyOps& posixTtyOps();
// The ops every TtyPort uses; nullptr restores the plain system calls.
void setTtyOps(ITtyOps* ops);
ITtyOps& ttyOps();

// Modem status as far as it can be read.
enum class CtsState { Unknown, On, Off };

class TtyPort {
public:
    TtyPort() = default;
    ~TtyPort();
    TtyPort(const TtyPort&) = delete;
    TtyPort& operator=(const TtyPort&) = delete;

    // O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC, then TIOCEXCL and a non-blocking
    // exclusive flock (TIOCEXCL does not stop root; the flock does).
    // 0, or -errno with the port closed.
    int openExclusive(const std::string& path);
    // Raw 8 bits, no parity, one stop bit, no flow control, VMIN = VTIME = 0.
    // 0, or -errno with the port closed.  -EINVAL for a baud rate without a
    // termios constant.
    int setLine(int baud);
    // DTR, then RTS; failures (a pty has no modem lines) are ignored.
    void raiseDtrRts();
    CtsState cts();

    // Reads n bytes: the first within totalMs, each further one within
    // intervalMs of the previous and all within totalMs.  The count read
    // (short on time-out), or -errno.
    int read(unsigned char* buf, int n, int totalMs, int intervalMs);
    // Writes all n bytes within timeoutMs.  The count written, or -errno.
    int write(const unsigned char* buf, int n, int timeoutMs);
    // 0 or -errno.
    int drain();
    void close();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // The termios speed constant of a baud rate, 0 when there is none.
    static unsigned speedOf(int baud);

private:
    int m_fd = -1;
};
