// Arbitrary bytes as a POF file, read on a PLD and on a memory device.
#include "buffers/pof.h"
#include "tests/fuzz/buffers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    quietBuffers();
    pldDevice(64, 300);
    FILE* fp = inputStream(data, size);
    if (!fp)
        return 0;
    readPof(fp);
    std::fclose(fp);

    memoryDevice(4096, 0);
    devCtx().pofFillMain = true;
    fp = inputStream(data, size);
    readPof(fp);
    std::fclose(fp);
    return 0;
}
