#include "common/file_helpers.h"

#include <cstring>
#include <strings.h>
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
    h.notifyOpStart = [] {};
    h.opResult = [](const std::string&, int, const std::string&) {};
    return h;
}

FileHelperHooks& hookStore()
{
    static FileHelperHooks* h = new FileHelperHooks(makeDefaults());
    return *h;
}

bool isLoadMode(const char* mode) { return mode && mode[0] == 'r'; }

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
    if (result != 0) {
        out.discard();
        return result;
    }
    if (!out.commit())
        return fileError(4);
    return 0;
}

} // namespace

void setFileLayer(IFileLayer* layer) { g_fileLayer = layer ? layer : &g_noFileLayer; }

IFileLayer& fileLayer() { return *g_fileLayer; }

FileHelperHooks& fileHelperHooks() { return hookStore(); }

void resetFileHelpers()
{
    hookStore() = makeDefaults();
    g_fileLayer = &g_noFileLayer;
    AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
}

void reportCantOpen(const std::string& path)
{
    Report(0, REPORT_ERROR, translateFormat("Can't open %s"), path.c_str());
}

FILE* openFileReport(const std::string& path, const char* mode)
{
    FILE* fp = std::fopen(path.c_str(), mode);
    if (!fp) {
        reportCantOpen(path);
        return nullptr;
    }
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
        bool blockIo = true;
        if (format == 3 || format == 5) {
            if (load) {
                FILE* fp = openFileReport(path, "rb");
                if (fp) {
                    int r = layer.readPofMemory(fp, init);
                    std::fclose(fp);
                    if (r != -3) {
                        result = r;
                        blockIo = false;
                    } else if (format == 3) {
                        result = Report(-3, REPORT_ERROR, translateFormat("File %s is not POF format"), path.c_str());
                        blockIo = false;
                    }
                } else if (g_consoleMode) {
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

    fileHelperHooks().opResult(load ? "File Load" : "File Save", result, path);
    return result;
}

int loadEncryptFile(const std::string& path, std::size_t count)
{
    FILE* fp = openFileReport(path, "rb");
    if (!fp)
        return -1;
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
