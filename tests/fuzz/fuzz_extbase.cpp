// Arbitrary bytes as an extension base; every record read must survive its
// own text form unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "devdb/ext_base.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!f)
        return 0;
    ExtBaseMap map;
    parseExtBase(f, map);
    std::fclose(f);
    for (const auto& [key, record] : map) {
        ExtRecord again(record.toText());
        if (again.toText() != record.toText() || key.find_first_of(";\r\n") != std::string::npos)
            __builtin_trap();
        defaultFormatForExt(record.ext);
    }
    return 0;
}
