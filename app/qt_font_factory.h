#pragma once
// The fonts of the common font specs as QFonts, and the desktop rectangle
// of the primary screen.  The UI toolkit replaces both later.

#include <QFont>

#include "common/font_spec.h"

struct PlatformFont {
    QFont font;
};

class QtFontFactory : public IFontFactory {
public:
    PlatformFont* create(const FontSpec& fontSpec) override;
    void destroy(PlatformFont* font) override;
};

// Installs the factory and the desktop rectangle in the common hooks.
void installQtUiHooks();
