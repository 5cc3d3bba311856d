// Arbitrary bytes as a parameter base and as a parameter text, applied to a
// device of the generated library chosen by the first byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/settings_vars.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "devdb/par_base.h"

namespace {

bool g_loaded = false;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hooks().showBox = [](const std::string&, unsigned) {};
    optSound = 0;  // error messages beep for 300 ms
    g_loaded = openDevLibrary(ZEL_FUZZ_LIBRARY) && loadDevBase() == 0;
    if (g_loaded)
        buildNameTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!g_loaded || size == 0)
        return 0;
    // Byte 0 has two uses: its remainder picks the device and its top bit sets identValid. With
    // 100 devices, 0x83 (131) picks device 31 and marks the identifier valid.
    devCtx().devIndex = data[0] % devCount();
    loadDevData(-1);
    deviceBlocks().identValid = (data[0] & 0x80) != 0;
    // These bytes are read again below as parameter text. A short input leaves the rest of ident
    // as it was.
    for (std::size_t i = 0; i < deviceBlocks().ident.size() && i + 1 < size; ++i)
        deviceBlocks().ident[i] = data[i + 1];

    // The stream starts after the selector byte, so a one-byte input asks for a zero-length
    // stream; hence the null check.
    FILE* f = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r");
    if (f) {
        readParFile(f, true);
        std::fclose(f);
    }
    paramsFromText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    for (int i = 0; i < paramCount(); ++i) {
        ParamInfo info;
        getParam(i, info);
        // The parameter's own key bytes serve as the new value text.
        setParamFromText(reinterpret_cast<const char*>(paramRecord(i)->key), i);
    }
    std::string text;
    paramsToText(text, true);
    paramsToText(text, false);
    currentParLine();
    return 0;
}
