#pragma once
// A pseudo-terminal for COM tests: the test holds the master and one slave
// descriptor (so the master never reads EIO when the port under test
// closes); the port under test opens the slave by its path.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

class PtyPair {
public:
    PtyPair()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        const char* name = ptsname(master);
        if (!name)
            return;
        slavePath = name;
        slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave >= 0) {
            termios t{};
            tcgetattr(slave, &t);
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
    }
    ~PtyPair()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master >= 0 && slave >= 0; }

    void write(const std::vector<unsigned char>& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
                return;
        }
    }

    // Waits until the port side holds at least n unread bytes.
    bool waitSlaveInput(int n, int ms = 30000) const
    {
        for (int waited = 0; waited <= ms; ++waited) {
            int pending = 0;
            if (::ioctl(slave, FIONREAD, &pending) == 0 && pending >= n)
                return true;
            ::poll(nullptr, 0, 1);
        }
        return false;
    }

    // Up to n bytes that arrive within ms.
    std::vector<unsigned char> read(size_t n, int ms) const
    {
        std::vector<unsigned char> out;
        while (out.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0)
                break;
            unsigned char buf[512];
            ssize_t r = ::read(master, buf, std::min(sizeof buf, n - out.size()));
            if (r <= 0)
                break;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }

    speed_t speed() const
    {
        termios t{};
        tcgetattr(slave, &t);
        return cfgetospeed(&t);
    }

    int master = -1;
    int slave = -1;
    std::string slavePath;
};
