#pragma once
// The fonts of the common font descriptions as QFonts.

#include <QFont>

#include "common/font_spec.h"

struct PlatformFont {
    QFont font;
};

namespace ui {

// The QFont of a font description: the stored height as pixels (0 keeps the
// application's size), the stored face first with a fallback family behind it.
QFont fontFromSpec(const FontSpec& desc);

}  // namespace ui

class QtFontFactory : public IFontFactory {
public:
    PlatformFont* create(const FontSpec& fontSpec) override;
    void destroy(PlatformFont* font) override;
};
