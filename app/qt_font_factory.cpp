/*
 * Builds and frees the QFont behind a common font spec and supplies the desktop rectangle, both
 * reached through the common hooks.
 */
#include "app/qt_font_factory.h"

#include <QGuiApplication>
#include <QScreen>

#include "common/hooks.h"

PlatformFont* QtFontFactory::create(const FontSpec& fontSpec)
{
    auto* font = new PlatformFont;
    if (const char* face = fontSpec.getFace())
        font->font.setFamily(QString::fromUtf8(face));
    font->font.setStyleHint(QFont::SansSerif);
    // A size of 0 leaves the QFont at its default size, as setPixelSize() needs a value above
    // zero.
    if (fontSpec.getSize() > 0)
        font->font.setPixelSize(static_cast<int>(fontSpec.getSize()));
    font->font.setBold(fontSpec.isBold());
    font->font.setItalic(fontSpec.isItalic());
    return font;
}

void QtFontFactory::destroy(PlatformFont* font) { delete font; }

void installQtUiHooks()
{
    static QtFontFactory* factory = new QtFontFactory;  // outlives every font
    hooks().fontFactory = factory;
    hooks().desktopRect = [] {
        DesktopRect rect{0, 0, 800, 600};
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->geometry();
            // QRect::right() is left + width - 1, so 1 is added: a screen 1920 wide at 0 gives
            // 1919 + 1 = 1920.
            rect = DesktopRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
        }
        return rect;
    };
}
