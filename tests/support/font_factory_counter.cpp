#include "tests/support/font_factory_counter.h"

namespace {
// Real heap objects, so a double or foreign destroy shows under ASan.
struct CountedFont {
    int serial;
};
} // namespace

PlatformFont* CountingFontFactory::create(const FontSpec& spec)
{
    const char* face = spec.getFace();
    requests.push_back({face ? face : "", spec.isBold(), spec.isItalic(), spec.getSize()});
    ++created;
    return reinterpret_cast<PlatformFont*>(new CountedFont{created});
}

void CountingFontFactory::destroy(PlatformFont* font)
{
    ++destroyed;
    delete reinterpret_cast<CountedFont*>(font);
}
