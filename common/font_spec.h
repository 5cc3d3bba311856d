#pragma once
// A font description (face, bold, italic, size) with a font created on
// demand by the UI's font factory.

#include <cstdint>
#include <string>

// The platform's font object; the UI layer defines it.
struct PlatformFont;
class FontSpec;

// Installed by the UI in hooks().fontFactory.  A factory must outlive the
// fonts it created: a fontSpec gives its font back to the factory that made it.
class IFontFactory {
public:
    virtual ~IFontFactory() = default;
    virtual PlatformFont* create(const FontSpec& fontSpec) = 0;
    virtual void destroy(PlatformFont* font) = 0;
};

class FontSpec {
public:
    static constexpr std::size_t kMaxFace = 31;  // bytes, cut on a UTF-8 boundary

    FontSpec();
    // A copy never shares the font: it starts with none.
    FontSpec(const FontSpec& other);
    FontSpec& operator=(const FontSpec& other);
    ~FontSpec();

    // The font, created on first use; null when no factory is installed.
    PlatformFont* getFont();

    // Each changes its field only when the value differs, and then drops the font.
    void setFace(const char* name);
    void setFace(const std::string& name) { setFace(name.c_str()); }
    void setBold(bool on);
    void setItalic(bool on);
    void setSize(uint32_t height);
    void assign(const FontSpec& other);

    bool isBold() const { return bold != 0; }
    bool isItalic() const { return italic != 0; }
    uint32_t getSize() const { return size; }
    // The face name, or null when it is empty.
    const char* getFace() const { return face[0] ? face : nullptr; }

private:
    void dropFont();

    char face[32];
    unsigned char bold;
    unsigned char italic;
    uint32_t size;
    PlatformFont* font;
    IFontFactory* fontOwner;  // the factory that created font
};
