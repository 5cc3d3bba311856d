// The lock-key indicators of the X display.  The X headers come last: their
// macros (None, Bool, Status) would break the Qt headers.
#include <QGuiApplication>

#include <memory>

#include "app/status_bar.h"

#include <X11/XKBlib.h>

namespace {

// Reports each lock as off, which leaves the three lock panes blank.
class NoLockKeys : public ILockKeyState {
public:
    bool capsLock() override { return false; }
    bool numLock() override { return false; }
    bool scrollLock() override { return false; }
};

class XkbLockKeys : public ILockKeyState {
public:
    explicit XkbLockKeys(Display* display) : m_display(display) {}
    bool capsLock() override { return indicator("Caps Lock"); }
    bool numLock() override { return indicator("Num Lock"); }
    bool scrollLock() override { return indicator("Scroll Lock"); }

private:
    bool indicator(const char* name)
    {
        // True asks only for an atom that already exists. An unknown name gives 0 and reads as
        // off, without creating an atom on the server.
        const Atom atom = XInternAtom(m_display, name, True);
        if (atom == 0)
            return false;
        Bool on = False;
        if (!XkbGetNamedIndicator(m_display, atom, nullptr, &on, nullptr, nullptr))
            return false;
        return on != False;
    }

    // Borrowed from Qt, which owns the connection; it must not be closed here.
    Display* m_display;
};

} // namespace

std::unique_ptr<ILockKeyState> makePlatformLockKeyState()
{
    // The interface is null when Qt runs on a platform other than X11, for example offscreen, and
    // the fallback below is used.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (Display* display = x11->display())
            return std::make_unique<XkbLockKeys>(display);
    return std::make_unique<NoLockKeys>();
}
