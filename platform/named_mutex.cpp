#include "platform/named_mutex.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "platform/runtime_dir.h"

namespace {

// A probe of exists() holds a shared lock for an instant; a create that meets
// one waits this long before it settles for unowned.
constexpr auto kProbeGrace = std::chrono::milliseconds(50);
constexpr auto kRetryInterval = std::chrono::milliseconds(2);

// Bytes outside [A-Za-z0-9_.-] become %XX, so no name leaves the directory
// and distinct names give distinct files.
std::string encodeName(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' ||
            b == '.' || b == '-') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

int flockRetryingEintr(int fd, int op)
{
    int r;
    do {
        r = flock(fd, op);
    } while (r != 0 && errno == EINTR);
    return r;
}

} // namespace

NamedMutex::~NamedMutex() { release(); }

std::string NamedMutex::lockPath(const std::string& name)
{
    DirResult dir = runtimeDir();
    if (!dir.ok())
        return {};
    return dir.path + "/" + encodeName(name) + ".lock";
}

bool NamedMutex::create(const std::string& name)
{
    release();
    m_error.clear();

    DirResult dir = runtimeDir();
    if (!dir.ok()) {
        m_error = dir.error;
        return false;
    }
    const std::string path = dir.path + "/" + encodeName(name) + ".lock";
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = "cannot open lock file " + path + ": " + std::strerror(errno);
        return false;
    }

    const auto giveUp = std::chrono::steady_clock::now() + kProbeGrace;
    for (;;) {
        if (flockRetryingEintr(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_owned = true;
            return true;
        }
        if (errno != EWOULDBLOCK) {
            m_error = "cannot lock " + path + ": " + std::strerror(errno);
            close(m_fd);
            m_fd = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() >= giveUp)
            return true;  // held elsewhere: exists, unowned
        std::this_thread::sleep_for(kRetryInterval);
    }
}

void NamedMutex::release()
{
    // The file stays: unlinking it would let a second holder lock a new inode.
    if (m_fd >= 0) {
        if (m_owned)
            flock(m_fd, LOCK_UN);
        close(m_fd);
    }
    m_fd = -1;
    m_owned = false;
}

bool NamedMutex::exists(const std::string& name)
{
    const std::string path = lockPath(name);
    if (path.empty())
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;  // never created, so nobody holds it
    bool held = false;
    if (flockRetryingEintr(fd, LOCK_SH | LOCK_NB) == 0)
        flock(fd, LOCK_UN);
    else
        held = errno == EWOULDBLOCK;
    close(fd);
    return held;
}
