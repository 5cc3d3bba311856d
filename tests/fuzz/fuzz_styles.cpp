// Arbitrary text into the style reader and the hex decoder: neither may read
// or write out of bounds, and styles must always write back six entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/strings.h"
#include "common/styles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    CStyles styles("fuzz");
    styles.fromString(text);
    const std::string& written = styles.toString();
    std::size_t entries = 0;
    for (char c : written)
        entries += c == ';';
    // A face may itself hold ';', so six is a lower bound.
    if (entries < 6)
        std::abort();
    for (int i = 0; i < STYLE_COUNT; ++i)
        if (const char* face = styles.style(i).font.getFace(); face && std::char_traits<char>::length(face) > 31)
            std::abort();

    unsigned char out[16];
    for (int room : {0, 1, 16})
        hexDecode(text.c_str(), static_cast<int>(size) + 1, out, room);
    return 0;
}
