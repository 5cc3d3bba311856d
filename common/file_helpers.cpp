/*
 * Loads and saves device buffers: it opens the file, hands the stream to the installed IFileLayer
 * and turns the outcome into one result. Loads opened here use a stream built on dataRead,
 * dataSeek and dataClose, so that Ctrl+C can break them off. POF and fuse-map saves go through
 * AtomicFileWriter, which commits only after the layer's writer returned 0; other memory formats
 * go to blockFileIo, which gets the path instead of a stream. The layer, the hooks and the read
 * observer are shared by the whole process and set without a lock.
 */
#include "common/file_helpers.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/atomic_file.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"

namespace {

constexpr std::size_t kStreamBuffer = 1 << 20;

// Until the buffers layer installs itself: no device, nothing loads.
class NoFileLayer : public IFileLayer {
public:
    // Sends fileLoadSave down the memory branch, where the calls below make a load or save fail
    // with a negative result.
    bool isMemoryDevice() override { return true; }
    int readPofMemory(FILE*, int) override { return -3; }
    int writePofMemory(FILE*) override { return -1; }
    int blockFileIo(uint32_t, int, uint32_t, uint32_t, uint32_t, const std::string&, const char*, uint32_t) override
    {
        return -1;
    }
    int readFuseFile(FILE*) override { return -1; }
    int writeFuseFile(FILE*, bool) override { return -1; }
    std::string defaultExtension() override { return {}; }
    uint8_t* secondMemory(std::size_t& size) override
    {
        size = 0;
        return nullptr;
    }
};

NoFileLayer g_noFileLayer;
IFileLayer* g_fileLayer = &g_noFileLayer;

FileHelperHooks makeDefaults()
{
    FileHelperHooks h;
    // An empty std::function throws when called, and fileLoadSave calls both hooks without a test,
    // so each gets a stub.
    h.notifyOpStart = [] {};
    h.opResult = [](const std::string&, int, const std::string&) {};
    return h;
}

FileHelperHooks& hookStore()
{
    // Allocated once and not deleted, so the hooks stay usable while other static objects are
    // destroyed at exit.
    static FileHelperHooks* h = new FileHelperHooks(makeDefaults());
    return *h;
}

// The first letter alone decides, so "r" and "rb" are both loads.
bool isLoadMode(const char* mode) { return mode && mode[0] == 'r'; }

std::function<void(uint64_t)>& readObserver()
{
    static std::function<void(uint64_t)> observer;
    return observer;
}

// The stream of a data file being loaded: a read fails once Ctrl+C was
// pressed, so every reader ends with its read error.
struct DataFile {
    int fd;
    // Counts the bytes delivered, not the position: data read again after a seek are counted
    // again.
    uint64_t done = 0;
};

ssize_t dataRead(void* cookie, char* buf, size_t size)
{
    auto* f = static_cast<DataFile*>(cookie);
    // Checked before each refill of the stream's buffer, so bytes already buffered still reach the
    // reader before the error does.
    if (g_ctrlCPressed.load()) {
        errno = EINTR;
        return -1;
    }
    ssize_t n;
    do
        n = ::read(f->fd, buf, size);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        f->done += static_cast<uint64_t>(n);
        if (readObserver())
            readObserver()(f->done);
    }
    return n;
}

// The stream expects the new position back through offset and 0 as the result; on failure offset
// stays as it was.
int dataSeek(void* cookie, off64_t* offset, int whence)
{
    off_t at = ::lseek(static_cast<DataFile*>(cookie)->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

// Runs from fclose, which thereby frees both the descriptor and the DataFile; a caller must not
// close either itself.
int dataClose(void* cookie)
{
    auto* f = static_cast<DataFile*>(cookie);
    int r = ::close(f->fd);
    delete f;
    return r;
}

// A regular file only: a FIFO or a device (/dev/zero) would never end.
// Opened without blocking, so a FIFO with no writer does not hang the open.
FILE* openDataFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    // Once the file proves to be regular, O_NONBLOCK is taken off again so that later reads behave
    // normally. A failure in any of these steps closes the descriptor and ends as EINVAL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    cookie_io_functions_t io{};
    io.read = dataRead;
    io.seek = dataSeek;
    io.close = dataClose;
    auto* file = new DataFile{fd};
    FILE* fp = fopencookie(file, "rb", io);
    // Without a stream dataClose will not run, so the descriptor and the DataFile are released
    // here.
    if (!fp) {
        ::close(fd);
        delete file;
    }
    return fp;
}

// A save through the atomic replace: 0, or -1 after one report.
template <class Write>
int atomicSave(const std::string& path, Write write)
{
    AtomicFileWriter out;
    FILE* fp = out.open(path);
    if (!fp) {
        reportCantOpen(path);
        return -1;
    }
    int result = write(fp);
    // A failing writer's own result is passed on, and discarding first keeps a half-written file
    // from replacing the target.
    if (result != 0) {
        out.discard();
        return result;
    }
    if (!out.commit())
        return fileError(4);
    return 0;
}

} // namespace

// Only the pointer is kept, so the layer must outlive its use here or be replaced with null first.
void setFileLayer(IFileLayer* layer) { g_fileLayer = layer ? layer : &g_noFileLayer; }

IFileLayer& fileLayer() { return *g_fileLayer; }

FileHelperHooks& fileHelperHooks() { return hookStore(); }

void resetFileHelpers()
{
    hookStore() = makeDefaults();
    readObserver() = nullptr;
    g_fileLayer = &g_noFileLayer;
    AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
}

void reportCantOpen(const std::string& path)
{
    Report(0, REPORT_ERROR, translateFormat("Can't open %s"), path.c_str());
}

void setDataReadObserver(std::function<void(uint64_t)> observer) { readObserver() = std::move(observer); }

FILE* openFileReport(const std::string& path, const char* mode)
{
    FILE* fp = isLoadMode(mode) ? openDataFile(path) : std::fopen(path.c_str(), mode);
    if (!fp) {
        reportCantOpen(path);
        return nullptr;
    }
    // Must come before the first read or write on the stream. With a null buffer the library
    // allocates the memory itself.
    std::setvbuf(fp, nullptr, _IOFBF, kStreamBuffer);
    return fp;
}

int fileLoadSave(uint32_t memType, int init, uint32_t from, uint32_t end, uint32_t offset, const std::string& path,
                 const char* mode, uint32_t format)
{
    fileHelperHooks().notifyOpStart();
    const bool load = isLoadMode(mode);
    IFileLayer& layer = fileLayer();
    int result = 0;

    if (layer.isMemoryDevice()) {
        // Stays true while blockFileIo still has to do the work; each path that settles the result
        // clears it.
        bool blockIo = true;
        if (format == 3 || format == 5) {
            if (load) {
                FILE* fp = openFileReport(path, "rb");
                if (fp) {
                    int r = layer.readPofMemory(fp, init);
                    std::fclose(fp);
                    // -3 means only that the file is not POF. Format 3 asked for POF and reports
                    // an error, while format 5 leaves blockIo set, so blockFileIo tries the same
                    // path.
                    if (r != -3) {
                        result = r;
                        blockIo = false;
                    } else if (format == 3) {
                        result = Report(-3, REPORT_ERROR, translateFormat("File %s is not POF format"), path.c_str());
                        blockIo = false;
                    }
                } else if (g_consoleMode) {
                    // In console mode a failed open ends the operation; otherwise blockFileIo
                    // still gets its turn with the path.
                    result = -1;
                    blockIo = false;
                }
            } else {
                AtomicFileWriter out;
                FILE* fp = out.open(path);
                if (fp) {
                    result = layer.writePofMemory(fp);
                    if (result != 0)
                        out.discard();
                    else if (!out.commit())
                        result = fileError(4);
                    blockIo = false;
                } else {
                    reportCantOpen(path);
                    if (g_consoleMode) {
                        result = -1;
                        blockIo = false;
                    }
                }
            }
        }
        if (blockIo)
            result = layer.blockFileIo(memType, init, from, end, offset, path, mode, format);
    } else {
        // Only a save uses this: the extension, in any letter case, picks the JEDEC writer over
        // the POF fuse-map one.
        bool jedec = strcasecmp(layer.defaultExtension().c_str(), "jed") == 0;
        if (load) {
            FILE* fp = openFileReport(path, "rb");
            if (!fp) {
                result = -1;
            } else {
                result = layer.readFuseFile(fp);
                std::fclose(fp);
            }
        } else {
            result = atomicSave(path, [&](FILE* fp) { return layer.writeFuseFile(fp, jedec); });
        }
    }

    // No branch returns early, so each notifyOpStart is followed by one opResult, also after a
    // failure.
    fileHelperHooks().opResult(load ? "File Load" : "File Save", result, path);
    return result;
}

int loadEncryptFile(const std::string& path, std::size_t count)
{
    FILE* fp = openFileReport(path, "rb");
    if (!fp)
        return -1;
    // Reading into a local buffer first leaves the second memory untouched when the file is short:
    // with count 32 and 20 bytes in the file, got is 20 and the copy is not reached. Bytes beyond
    // count are ignored.
    std::vector<uint8_t> bytes(count);
    std::size_t got = count ? std::fread(bytes.data(), 1, count, fp) : 0;
    std::fclose(fp);
    if (got != count)
        return fileError(3);
    std::size_t room = 0;
    uint8_t* dst = fileLayer().secondMemory(room);
    if (!dst || count > room)
        return fileError(3);
    if (count)
        std::memcpy(dst, bytes.data(), count);
    return 0;
}
