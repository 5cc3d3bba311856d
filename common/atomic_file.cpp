#include "common/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kStreamBuffer = 1 << 20;
constexpr int kMaxLinks = 40;         // as the kernel's own limit
constexpr int kTempAttempts = 8;
constexpr std::size_t kTempSuffix = 6;  // the XXXXXX of mkstemp
constexpr char kTempTag[] = ".zel-save-";
// A name of NAME_MAX bytes still gives a temporary name that fits.
constexpr std::size_t kTempNameRoom = NAME_MAX - 1 - (sizeof kTempTag - 1) - kTempSuffix;

std::atomic<AtomicFileWriter::Step> g_failStep{AtomicFileWriter::Step::None};

bool failing(AtomicFileWriter::Step step) { return g_failStep.load() == step; }

// Streams whose writes always fail, for the Write seam.
ssize_t failingWrite(void*, const char*, size_t)
{
    errno = EIO;
    return -1;
}
int closeFd(void* cookie) { return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }

FILE* failingStream(int fd)
{
    cookie_io_functions_t io{};
    io.write = failingWrite;
    io.close = closeFd;
    return fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "w", io);
}

std::string directoryOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t currentUmask()
{
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// The file a path names once its symbolic links are followed; a dangling
// link gives the name it points to.  False (errno ELOOP) for a loop.
bool followLinks(std::string& path)
{
    for (int depth = 0; depth < kMaxLinks; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0)
            return false;
        to.resize(static_cast<std::size_t>(n));
        path = to.empty() || to[0] == '/' ? to : directoryOf(path) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether path still names the file open on fd.
bool stillNamed(int fd, const std::string& path)
{
    struct stat byFd {}, byName {};
    return ::fstat(fd, &byFd) == 0 && ::lstat(path.c_str(), &byName) == 0 && sameFile(byFd, byName);
}

// Removes the temporary files of target whose lock nobody holds: their
// writer no longer runs.
void removeStaleTemps(const std::string& target)
{
    const std::string prefix = AtomicFileWriter::tempPrefix(target);
    const std::string dir = directoryOf(target);
    const std::string namePrefix = prefix.substr(dir.size() + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != namePrefix.size() + kTempSuffix || name.compare(0, namePrefix.size(), namePrefix) != 0)
            continue;
        const std::string path = dir + "/" + name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            stillNamed(fd, path))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

// A new temporary file for target, locked; -1 with errno set.  The lock is
// taken after mkstemp: a cleaner that took it first has unlinked the file,
// so a file no longer found under its name is made again.
int makeLockedTemp(const std::string& target, std::string& name)
{
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        name = AtomicFileWriter::tempPrefix(target) + "XXXXXX";
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX) == 0 && stillNamed(fd, name))
            return fd;
        int err = errno;
        ::close(fd);
        errno = err;
    }
    errno = EEXIST;
    return -1;
}

// Copies the whole of fd into the existing file target, keeping its inode.
bool copyInto(int fd, const std::string& target)
{
    int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0)
        return false;
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
    std::vector<char> chunk(kStreamBuffer);
    off_t size = 0;
    while (ok) {
        ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, chunk.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            if (ok)
                done += w;
        }
        size += n;
    }
    ok = ok && ::ftruncate(out, size) == 0 && ::fsync(out) == 0;
    if (::close(out) != 0)
        ok = false;
    return ok;
}

} // namespace

void AtomicFileWriter::failStep(Step step) { g_failStep = step; }

AtomicFileWriter::~AtomicFileWriter() { discard(); }

std::string AtomicFileWriter::tempPrefix(const std::string& target)
{
    return directoryOf(target) + "/." + baseOf(target).substr(0, kTempNameRoom) + kTempTag;
}

FILE* AtomicFileWriter::open(const std::string& path)
{
    discard();
    m_target = path;
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        m_inPlace = true;
        if (failing(Step::Create)) {
            errno = EACCES;
            return nullptr;
        }
        m_stream = std::fopen(m_target.c_str(), "wb");
        if (m_stream)
            std::setvbuf(m_stream, nullptr, _IOFBF, kStreamBuffer);
        return m_stream;
    }
    m_inPlace = false;
    if (failing(Step::Create)) {
        errno = EACCES;
        return nullptr;
    }
    if (!followLinks(m_target))
        return nullptr;
    // The rename would replace a file the user may not write.
    const std::string checked = exists ? m_target : directoryOf(m_target);
    if (::faccessat(AT_FDCWD, checked.c_str(), exists ? W_OK : W_OK | X_OK, AT_EACCESS) != 0)
        return nullptr;
    m_writeThrough = exists && st.st_nlink > 1;
    removeStaleTemps(m_target);
    int fd = makeLockedTemp(m_target, m_temp);
    if (fd < 0) {
        m_temp.clear();
        return nullptr;
    }
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0) {
        int err = errno;
        ::unlink(m_temp.c_str());
        ::close(fd);
        m_temp.clear();
        errno = err;
        return nullptr;
    }
    m_stream = failing(Step::Write) ? failingStream(fd) : ::fdopen(fd, "wb");
    if (!m_stream) {
        int err = errno;
        ::unlink(m_temp.c_str());
        ::close(fd);
        m_temp.clear();
        errno = err;
        return nullptr;
    }
    std::setvbuf(m_stream, nullptr, _IOFBF, kStreamBuffer);
    return m_stream;
}

bool AtomicFileWriter::commit()
{
    if (!m_stream)
        return false;
    bool ok = !failing(Step::Flush) && std::fflush(m_stream) == 0 && !std::ferror(m_stream);
    if (m_inPlace) {
        if (std::fclose(m_stream) != 0)
            ok = false;
        m_stream = nullptr;
        m_inPlace = false;
        return ok;
    }
    ok = ok && ::fsync(fileno(m_stream)) == 0;
    // The rename and the unlink happen while the lock is held, so a cleaner
    // never takes the file for a leftover.
    if (ok && failing(Step::Rename))
        ok = false;
    else if (ok && m_writeThrough)
        ok = copyInto(fileno(m_stream), m_target);
    else if (ok)
        ok = ::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok || m_writeThrough)
        ::unlink(m_temp.c_str());
    if (std::fclose(m_stream) != 0)
        ok = false;
    m_stream = nullptr;
    m_temp.clear();
    m_writeThrough = false;
    return ok;
}

void AtomicFileWriter::discard()
{
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    m_inPlace = false;
    m_writeThrough = false;
}
