/*
 * Builds QFonts from font descriptions and wraps them for the font factory. Work starts from the
 * application's font, so a height of 0 or a null face leaves that font's size or family as it was.
 * A font from create is owned by the caller and must go back to destroy exactly once.
 */
#include "ui/qt_font_factory.h"

#include <QApplication>
#include <QStringList>

#include <cstdlib>

namespace ui {

namespace {

// The face's stand-in on this system, and the style hint that goes with it.
void addFallback(const QString& face, QStringList& families, QFont& font)
{
    // Lower case makes the comparisons ignore case. The exact names come before the looser
    // searches for parts of a name.
    const QString f = face.toLower();
    if (f == "terminal" || f == "fixedsys" || f.startsWith("courier")) {
        families << "DejaVu Sans Mono";
        font.setStyleHint(QFont::Monospace);
    } else if (f == "ms sans serif" || f == "arial" || f == "verdana" || f == "tahoma") {
        families << "DejaVu Sans";
        font.setStyleHint(QFont::SansSerif);
    } else if (f.contains("serif") && !f.contains("sans")) {
        font.setStyleHint(QFont::Serif);
    } else if (f.contains("mono") || f.contains("console")) {
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setStyleHint(QFont::SansSerif);
    }
}

}  // namespace

QFont fontFromSpec(const FontSpec& desc)
{
    QFont font = QApplication::font();
    // The stored size is a signed LOGFONT height; its magnitude is the pixel height.
    const int32_t height = static_cast<int32_t>(desc.getSize());
    // Heights of -13 and 13 both give 13 pixels; 0 is skipped because setPixelSize needs a
    // positive size.
    if (height != 0)
        font.setPixelSize(std::abs(height));
    if (const char* face = desc.getFace()) {
        const QString name = QString::fromUtf8(face);
        // Qt tries the families in order, so the stored face wins wherever it is installed.
        QStringList families{name};
        addFallback(name, families, font);
        font.setFamilies(families);
    }
    font.setWeight(desc.isBold() ? QFont::Bold : QFont::Normal);
    font.setItalic(desc.isItalic());
    return font;
}

}  // namespace ui

PlatformFont* QtFontFactory::create(const FontSpec& fontSpec)
{
    return new PlatformFont{ui::fontFromSpec(fontSpec)};
}

void QtFontFactory::destroy(PlatformFont* font) { delete font; }
