/*
 * Wraps one listening Unix socket and at most one accepted connection. create claims the socket
 * file, clearing away one that a dead server left but giving way to a live one; connect and
 * reconnect then take and drop clients in turn. The destructor removes the file only if it is
 * still the one create bound, known by its device and inode.
 */
#include "server/pipe_server_end.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "server/server_trace.h"

namespace {

enum class Probe { Live, Refused, Gone, Error };

bool fillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path needs room for its NUL as well: with a sun_path of 108 bytes, 107 characters are
    // the most that fit.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a server listens on the socket file at addr.  Non-blocking, so a
// full backlog answers at once (as live).
Probe probeListener(const sockaddr_un& addr)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Probe::Error;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    int err = errno;
    ::close(fd);
    if (rc == 0 || err == EAGAIN || err == EINPROGRESS)
        return Probe::Live;
    if (err == ECONNREFUSED)
        return Probe::Refused;
    if (err == ENOENT)
        return Probe::Gone;
    return Probe::Error;
}

} // namespace

CPipeServerEnd::CPipeServerEnd(std::string path) : m_pipeName(std::move(path)) {}

CPipeServerEnd::~CPipeServerEnd()
{
    reconnect();
    if (m_listen < 0)
        return;
    ::close(m_listen);
    // A later server may have replaced a file we lost; remove only our own.
    struct stat st {};
    if (::lstat(m_pipeName.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino)
        ::unlink(m_pipeName.c_str());
}

PipeCreateResult CPipeServerEnd::failed(PipeCreateStatus status, const std::string& why)
{
    serverTrace().printf("CNamedPipe::create  error name= %s\n", m_pipeName.c_str());
    serverTrace().printf("%s\n", why.c_str());
    if (m_listen >= 0) {
        ::close(m_listen);
        // With m_listen at -1 the destructor returns early, so after a failed create it does not
        // touch a file that belongs to another server.
        m_listen = -1;
    }
    return {status, why};
}

PipeCreateResult CPipeServerEnd::create()
{
    sockaddr_un addr {};
    if (!fillAddress(m_pipeName, addr))
        return failed(PipeCreateStatus::Failed, "pipe path too long: " + m_pipeName);
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen < 0)
        return failed(PipeCreateStatus::Failed, std::string("socket: ") + std::strerror(errno));

    // At most three binds. With a dead server's file the first fails, the probe is refused, the
    // file is removed and the second can succeed. If the file has vanished by the time of the
    // probe, the loop simply tries again.
    for (int attempt = 0;; ++attempt) {
        if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            break;
        int err = errno;
        if (err != EADDRINUSE || attempt >= 2)
            return failed(PipeCreateStatus::Failed, "bind " + m_pipeName + ": " + std::strerror(err));
        Probe probe = probeListener(addr);
        if (probe == Probe::Live)
            return failed(PipeCreateStatus::InUse, "another kestrServer is listening on " + m_pipeName);
        if (probe == Probe::Refused) {
            // Left behind by a server that died; only a socket file is ours to remove.
            struct stat st {};
            if (::lstat(m_pipeName.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
                return failed(PipeCreateStatus::Failed, "not a socket: " + m_pipeName);
            ::unlink(m_pipeName.c_str());
        } else if (probe == Probe::Error) {
            return failed(PipeCreateStatus::Failed, "cannot probe " + m_pipeName + ": " + std::strerror(errno));
        }
    }
    if (::listen(m_listen, kBacklog) != 0) {
        // Saved before unlink, which may change errno.
        int err = errno;
        ::unlink(m_pipeName.c_str());
        return failed(PipeCreateStatus::Failed, "listen " + m_pipeName + ": " + std::strerror(err));
    }
    struct stat st {};
    if (::lstat(m_pipeName.c_str(), &st) == 0) {
        m_dev = st.st_dev;
        m_ino = st.st_ino;
    }
    return {};
}

int CPipeServerEnd::connect()
{
    // Done before accept4, so that after a failure errno is still accept4's own when acceptNext
    // reads it.
    reconnect();
    // On Linux an accepted socket does not inherit the listener's flags; without SOCK_NONBLOCK a
    // silent client would block the thread that reads all the pipes.
    m_conn = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return m_conn;
}

void CPipeServerEnd::reconnect()
{
    if (m_conn >= 0) {
        ::close(m_conn);
        m_conn = -1;
    }
}

bool peerUidAllowed(int fd, uid_t expected, uid_t* actual)
{
    // The kernel fills in the client's uid as of connect time. When it cannot be read, actual
    // becomes -1 and the answer is no.
    ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
        if (actual)
            *actual = static_cast<uid_t>(-1);
        return false;
    }
    if (actual)
        *actual = cred.uid;
    return cred.uid == expected;
}
