#pragma once
// The fonts of the common font specs as QFonts.

#include <QFont>

#include "common/font_spec.h"

struct PlatformFont {
    QFont font;
};

namespace ui {

// The QFont of a font spec: the stored height as pixels (0 keeps the
// application's size), the stored face first with a fallback family behind it.
QFont fontFromSpec(const FontSpec& spec);

}  // namespace ui

class QtFontFactory : public IFontFactory {
public:
    PlatformFont* create(const FontSpec& fontSpec) override;
    void destroy(PlatformFont* font) override;
};
