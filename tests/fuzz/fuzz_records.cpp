// Arbitrary bytes as a record file: BlFileR with Intel HEX, S-record and
// automatic format on a class-6 device with EEPROM, configuration and tail.
#include "buffers/block_file.h"
#include "tests/fuzz/buffers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    quietBuffers();
    class6Device();
    const uint32_t end = devCtx().devSize;
    for (uint32_t format : {FMT_HEX, FMT_SREC, FMT_AUTO}) {
        FILE* fp = inputStream(data, size);
        if (!fp)
            return 0;
        BlFileR(FILE_MEM_ALL, 1, 0, end, 0, fp, format);
        std::fclose(fp);
    }
    FILE* fp = inputStream(data, size);
    BlFileR(FILE_MEM_SECOND, 1, 0x1100, 0x1200, 0x10, fp, FMT_AUTO);
    std::fclose(fp);
    fp = inputStream(data, size);
    BlFileR(FILE_MEM_MAIN_CFG, 0, 0x10, 0x800, 0x12345, fp, FMT_HEX);
    std::fclose(fp);
    return 0;
}
