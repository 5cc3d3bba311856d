#pragma once
// The display styles of the editors, stored as one settings value.

#include <cstdint>
#include <string>

#include "common/font_spec.h"
#include "common/store_var.h"

struct TextStyle {
    FontSpec font;
    uint32_t textColor = 0;  // COLORREF 0x00BBGGRR
    uint32_t bkColor = 0;    // COLORREF 0x00BBGGRR
};

enum : int { STYLE_DATA, STYLE_ADDRESS, STYLE_HEADER, STYLE_ASCII, STYLE_SELECTION, STYLE_CHIP, STYLE_COUNT };

// Text form: per style "%x:%x:%x:%x:%x:%s;" with background, text colour,
// bold, italic, size and face.
class CStyles : public IStoreVar {
public:
    // Starts with the default styles.
    explicit CStyles(const std::string& valueName);

    // Applies the styles the text holds, in order: fewer than six change only
    // those given, a style with fewer fields keeps the rest, more are ignored.
    void fromString(const std::string& value) override;
    const std::string& toString() override;
    const std::string& getName() override { return name; }

    TextStyle& style(int index) { return styles[index]; }
    const TextStyle& style(int index) const { return styles[index]; }

private:
    std::string name;
    std::string text;
    TextStyle styles[STYLE_COUNT];
};

// The stored text of the default styles.
extern const char* const kDefaultStylesText;

CStyles& getMainStyles();  // "mainStyles"
CStyles& getAddStyles();   // "addStyles"
void resetStyles(CStyles& styles);
void resetAllStyles();
