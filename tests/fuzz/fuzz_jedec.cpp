// Arbitrary bytes as a fuse file on a PLD with the linear converter, then
// every stored test vector through parseVector into a recording request.
#include <algorithm>

#include "buffers/jedec.h"
#include "tests/fuzz/buffers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    quietBuffers();
    pldDevice(512, 2194);
    // Every vector request is a write of the number and one byte per pin.
    bufferHooks().request = [](uint32_t pa, uint8_t cm, uint8_t sub, uint8_t*, uint32_t len) {
        if (pa != 0 || cm != 0x80 || sub != 4 || len != 2 + devCtx().pinCount)
            __builtin_trap();
        return 0;
    };
    FILE* fp = inputStream(data, size);
    if (!fp)
        return 0;
    readFuseFile(fp, 0);
    std::fclose(fp);
    // Enough vectors to reach every stored one of a small input.
    int vectors = std::min(devCtx().testVectorCount, 2048);
    for (int v = 0; v < vectors; ++v)
        parseVector(v);
    return 0;
}
