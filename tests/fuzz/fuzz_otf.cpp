// Arbitrary bytes as a font file's offset table and table directory.
#include <cstddef>
#include <cstdint>

#include "ui/otf_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    isOpenTypeFontData(data, size);
    return 0;
}
