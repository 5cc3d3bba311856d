/*
 * Plays the client side of a pipe over Unix sockets and lets a test wait for the effect. sendRaw
 * connects through connectOnly, writes and closes; waitUntil then runs the event loop in the
 * calling thread, where queued signals are delivered. The other helpers work on files in the
 * directory passed in.
 */
#include "tests/server/server_test_util.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

int connectOnly(const std::string& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The path needs room for its NUL as well, so an exact fit is refused.
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendRaw(const std::string& path, const std::string& bytes)
{
    int fd = connectOnly(path);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // May take only part of the bytes, so the loop goes on from done. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE that would end the test.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == bytes.size();
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

std::string traceText(const std::string& dir)
{
    return readFileBytes(dir + "/kestrServer.log");
}

void installFakeZel(const std::string& dir)
{
    namespace fs = std::filesystem;
    fs::copy_file(FAKEZEL_PATH, fs::path(dir) / "zel", fs::copy_options::overwrite_existing);
    fs::permissions(fs::path(dir) / "zel", fs::perms::owner_all);
}
