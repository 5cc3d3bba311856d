// Arbitrary bytes as a binary file: the main image, the EEPROM and the
// configuration parts of a class-6 device, a second-memory load, and the
// same bytes as an encrypt-array file.
#include <string>
#include <unistd.h>

#include "buffers/block_file.h"
#include "tests/fuzz/buffers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    quietBuffers();
    class6Device();
    const uint32_t offset = size ? data[0] % 8 : 0;
    FILE* fp = inputStream(data, size);
    if (!fp)
        return 0;
    BlFileR(FILE_MEM_ALL, 1, 0, devCtx().devSize, offset, fp, FMT_BINARY);
    std::fclose(fp);
    fp = inputStream(data, size);
    BlFileR(FILE_MEM_SECOND, 1, 0x1110, 0x1180, 0, fp, FMT_BINARY);
    std::fclose(fp);

    static const std::string path = "/tmp/fuzz_binary." + std::to_string(::getpid()) + ".enc";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
        loadEncryptFile(path, size % 97);
        loadEncryptFile(path, 64);
        std::remove(path.c_str());
    }
    return 0;
}
