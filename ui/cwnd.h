#pragma once
// A window handle that the lower layers can hold (common/lang.h declares it),
// and the event through which a window receives a private message.

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <cstdint>

// Caller-owned; a deleted widget leaves the handle empty.
struct CWnd {
    CWnd() = default;
    explicit CWnd(QWidget* w) : widget(w) {}
    QPointer<QWidget> widget;
};

namespace ui {

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(unsigned code, uintptr_t wParam, intptr_t lParam)
        : QEvent(eventType()), code(code), wParam(wParam), lParam(lParam)
    {
    }
    static QEvent::Type eventType();

    unsigned code;
    uintptr_t wParam;
    intptr_t lParam;
};

// Delivers the message to the handle's widget: sent on its thread, posted
// from any other; nothing when the handle or the widget is gone.
void sendToWindow(CWnd* window, unsigned code, uintptr_t wParam, intptr_t lParam);

// hooks().sendToWindow = sendToWindow.
void installWindowMessageHook();

} // namespace ui
