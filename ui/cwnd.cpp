/*
 * Turns a message for a window handle into a Qt event, handled before the call returns on the
 * widget's own thread and queued from any other.
 */
#include "ui/cwnd.h"

#include <QCoreApplication>
#include <QThread>

#include "common/hooks.h"

namespace ui {

QEvent::Type WindowMessageEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void sendToWindow(CWnd* window, unsigned code, uintptr_t wParam, intptr_t lParam)
{
    if (!window || !window->widget)
        return;
    QWidget* w = window->widget;
    if (w->thread() == QThread::currentThread()) {
        WindowMessageEvent event(code, wParam, lParam);
        QCoreApplication::sendEvent(w, &event);
    } else {
        // The event queue takes ownership and deletes the event after delivery, so this one must
        // be on the heap.
        QCoreApplication::postEvent(w, new WindowMessageEvent(code, wParam, lParam));
    }
}

void installWindowMessageHook() { hooks().sendToWindow = sendToWindow; }

} // namespace ui
