#pragma once
// The file helpers through which buffers are loaded from and saved to data
// files.  The readers and writers live in the buffers layer, which installs
// them here as an IFileLayer; the command layer installs notifyOpStart and
// opResult.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// What fileLoadSave and loadEncryptFile need from the buffers layer.
class IFileLayer {
public:
    virtual ~IFileLayer() = default;
    // A memory or microcontroller (device class below 8).
    virtual bool isMemoryDevice() = 0;
    // The POF reader only (-3: not POF), with the main image blank-filled
    // first when init is set.
    virtual int readPofMemory(FILE* stream, int init) = 0;
    // The main image as a POF file of memory data; 0 or non-zero.
    virtual int writePofMemory(FILE* stream) = 0;
    virtual int blockFileIo(uint32_t memType, int init, uint32_t from, uint32_t end, uint32_t offset,
                            const std::string& name, const char* mode, uint32_t format) = 0;
    // Fuse maps: POF first, then JEDEC.
    virtual int readFuseFile(FILE* stream) = 0;
    // jedec: the JEDEC writer, else the POF fuse-map writer.
    virtual int writeFuseFile(FILE* stream, bool jedec) = 0;
    // The current chip's default file extension.
    virtual std::string defaultExtension() = 0;
    // The second-memory buffer and its size.
    virtual uint8_t* secondMemory(std::size_t& size) = 0;
};

// null restores the built-in one, which knows no device and loads nothing.
void setFileLayer(IFileLayer* layer);
IFileLayer& fileLayer();

struct FileHelperHooks {
    // The start of a device-style operation and its result line.
    std::function<void()> notifyOpStart;
    std::function<void(const std::string& title, int result, const std::string& detail)> opResult;
};
FileHelperHooks& fileHelperHooks();
// The hooks and the file layer back to their defaults (tests).
void resetFileHelpers();

// Opens with the mode; on failure reports "Can't open %s" and gives null.
// A read mode opens data files to load: regular files only, and reads that
// fail once Ctrl+C was pressed (g_ctrlCPressed).
FILE* openFileReport(const std::string& path, const char* mode);
// Test seam: told the bytes read so far after each read of a loaded file.
void setDataReadObserver(std::function<void(uint64_t)> observer);
// Reports "Can't open %s" for path (an open that failed elsewhere).
void reportCantOpen(const std::string& path);

// One load ("r"...) or save ("w"...) of a buffer as a device-style
// operation; format 0 binary, 1 Intel HEX, 2 S-record, 3 POF, 4 JEDEC,
// 5 automatic.  0 on success, negative on failure.
int fileLoadSave(uint32_t memType, int init, uint32_t from, uint32_t end, uint32_t offset,
                 const std::string& path, const char* mode, uint32_t format);

// Reads exactly count bytes of a key or encrypt-array file into the second
// memory; a short file changes nothing.  0 or -1.
int loadEncryptFile(const std::string& path, std::size_t count);
