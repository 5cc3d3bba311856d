/*
 * Describes a font and holds at most one platform font made from that description. getFont creates
 * it on first use, and a setter that changes a value gives it back, so the next getFont builds a
 * matching one.
 */
#include "common/font_spec.h"

#include <cstring>

#include "common/hooks.h"
#include "common/utf8_cut.h"

FontSpec::FontSpec() : face{}, bold(0), italic(0), size(0), font(nullptr), fontOwner(nullptr) {}

// Delegating first sets the font pointers to null, so the setters called by assign have nothing
// stale to destroy.
FontSpec::FontSpec(const FontSpec& other) : FontSpec()
{
    assign(other);
}

FontSpec& FontSpec::operator=(const FontSpec& other)
{
    assign(other);
    return *this;
}

FontSpec::~FontSpec()
{
    dropFont();
}

PlatformFont* FontSpec::getFont()
{
    if (!font) {
        IFontFactory* factory = hooks().fontFactory;
        if (!factory)
            return nullptr;
        font = factory->create(*this);
        // The maker is remembered because hooks().fontFactory may be replaced before the font is
        // dropped.
        fontOwner = font ? factory : nullptr;
    }
    return font;
}

void FontSpec::setFace(const char* name)
{
    char next[sizeof face] = {};
    if (name) {
        std::size_t length = utf8CutLength(name, kMaxFace);
        std::memcpy(next, name, length);
    }
    // Compared after the cut, so names alike in their kept bytes leave the font alone.
    if (std::strcmp(next, face) == 0)
        return;
    std::memcpy(face, next, sizeof face);
    dropFont();
}

void FontSpec::setBold(bool on)
{
    if (isBold() == on)
        return;
    bold = on ? 1 : 0;
    dropFont();
}

void FontSpec::setItalic(bool on)
{
    if (isItalic() == on)
        return;
    italic = on ? 1 : 0;
    dropFont();
}

void FontSpec::setSize(uint32_t height)
{
    if (size == height)
        return;
    size = height;
    dropFont();
}

void FontSpec::assign(const FontSpec& other)
{
    if (&other == this)
        return;
    setFace(other.face);
    setBold(other.isBold());
    setItalic(other.isItalic());
    setSize(other.size);
}

void FontSpec::dropFont()
{
    if (font && fontOwner)
        fontOwner->destroy(font);
    font = nullptr;
    fontOwner = nullptr;
}
