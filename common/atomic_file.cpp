#include "common/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kStreamBuffer = 1 << 20;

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

mode_t currentUmask()
{
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

} // namespace

void AtomicFileWriter::failStep(Step step) { g_failStep = step; }

AtomicFileWriter::~AtomicFileWriter() { discard(); }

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
        m_stream = std::fopen(path.c_str(), "wb");
        if (m_stream)
            std::setvbuf(m_stream, nullptr, _IOFBF, kStreamBuffer);
        return m_stream;
    }
    m_inPlace = false;
    if (failing(Step::Create)) {
        errno = EACCES;
        return nullptr;
    }
    std::string pattern = directoryOf(path) + "/.zel-save-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return nullptr;
    m_temp = pattern;
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        errno = err;
        return nullptr;
    }
    m_stream = failing(Step::Write) ? failingStream(fd) : ::fdopen(fd, "wb");
    if (!m_stream) {
        int err = errno;
        ::close(fd);
        ::unlink(m_temp.c_str());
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
    if (ok && !m_inPlace)
        ok = ::fsync(fileno(m_stream)) == 0;
    if (std::fclose(m_stream) != 0)
        ok = false;
    m_stream = nullptr;
    if (m_inPlace) {
        m_inPlace = false;
        return ok;
    }
    if (ok && (failing(Step::Rename) || ::rename(m_temp.c_str(), m_target.c_str()) != 0))
        ok = false;
    if (!ok)
        ::unlink(m_temp.c_str());
    m_temp.clear();
    return ok;
}

void AtomicFileWriter::discard()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    m_inPlace = false;
}
