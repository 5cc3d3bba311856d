#include "tests/support/font_factory_counter.h"

namespace {
// Real heap objects, so a double or foreign destroy shows under ASan.
struct CountedFont {
    int serial;
};
} // namespace

PlatformFont* CountingFontFactory::create(const FontSpec& fontSpec)
{
    const char* face = fontSpec.getFace();
    requests.push_back({face ? face : "", fontSpec.isBold(), fontSpec.isItalic(), fontSpec.getSize()});
    ++created;
    return reinterpret_cast<PlatformFont*>(new CountedFont{created});
}

void CountingFontFactory::destroy(PlatformFont* font)
{
    ++destroyed;
    delete reinterpret_cast<CountedFont*>(font);
}
