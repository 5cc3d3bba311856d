/*
 * Fills the common hooks with their Qt implementations; the desktop rectangle is read anew at each
 * call.
 */
#include "ui/ui_hooks.h"

#include <QGuiApplication>
#include <QScreen>

#include "common/hooks.h"
#include "ui/cwnd.h"
#include "ui/qt_font_factory.h"

namespace ui {

void installUiHooks()
{
    static QtFontFactory* factory = new QtFontFactory;  // outlives every font
    hooks().fontFactory = factory;
    hooks().desktopRect = [] {
        DesktopRect rect{0, 0, 800, 600};
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->geometry();
            // QRect::right() is left + width - 1, so the 1 gives an exclusive edge: 1920 for a
            // 1920 wide screen at 0.
            rect = DesktopRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
        }
        return rect;
    };
    installWindowMessageHook();
}

}  // namespace ui
