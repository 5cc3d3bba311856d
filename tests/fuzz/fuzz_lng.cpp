// Arbitrary bytes as a translation base, then a lookup of each parsed kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/lang.h"
#include "common/settings_vars.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    loadLangDataFromBytes(bytes);
    optLang = 1;
    translate(bytes);
    translateFormat("%s: %d%%");
    resetLangState();
    return 0;
}
