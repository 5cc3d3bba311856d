/*
 * Builds the status bar's pop-up menus as plain item lists and finds the pane under a right click.
 * A click travels from contextMenuEvent through paneAtX to paneAt, and the index found leaves in
 * the paneMenuRequested signal. Separately, paneMenuItems turns a pane number and a snapshot of
 * the link state into menu entries without touching a widget. Panes are known only by their
 * position in the list given to setPanes, so that order must match the numbers used here.
 */
#include "app/status_bar.h"

#include <QContextMenuEvent>
#include <QPainter>

#include "app/tool_bar24.h"
#include "common/trace_log.h"
#include "platform/codepage.h"

std::vector<PaneMenuItem> paneMenuItems(const PaneMenuInput& in)
{
    std::vector<PaneMenuItem> items;
    switch (in.pane) {
    case 3: {
        if (in.linkBusy)
            break;
        const int coms = static_cast<int>(in.comNames.size());
        // The cap keeps the id ranges apart: the last COM entry gets 1090 + 16 = 1106, and one
        // more would take 1107, the first USB id.
        for (int i = 0; i < coms && i < kComMenuMax; ++i)
            items.push_back({in.comNames[static_cast<size_t>(i)], kComMenuFirstId + i, in.isCom && i == in.portIndex, true});
        if (coms > kComMenuMax)
            g_traceLog.printf("port menu: %d COM ports left out\n", coms - kComMenuMax);
        if (in.usbNames.empty())
            break;
        items.push_back({});
        const int usbs = static_cast<int>(in.usbNames.size());
        for (int k = 0; k < usbs && k < kUsbMenuMax; ++k) {
            const std::string& name = in.usbNames[static_cast<size_t>(k)];
            // usbBusy may be shorter than usbNames; names past its end count as free.
            const bool busy = static_cast<size_t>(k) < in.usbBusy.size() && in.usbBusy[static_cast<size_t>(k)] != 0;
            items.push_back({name, kUsbMenuFirstId + k, !in.isCom && name == in.linkPort, !busy});
        }
        if (usbs > kUsbMenuMax)
            g_traceLog.printf("port menu: %d USB programmers left out\n", usbs - kUsbMenuMax);
        break;
    }
    case 4: {
        if (in.linkBusy || !in.isCom)
            break;
        static const char* const rates[] = {"115200", "57600", "19200", "9600"};
        // linkSpeed is an index into rates, not a baud rate: 2 checks "19200", whose id is 32801.
        for (int i = 0; i < 4; ++i)
            items.push_back({rates[i], 32799 + i, i == in.linkSpeed, true});
        break;
    }
    case 5:
        for (const RecentMenuItem& r : in.recent)
            items.push_back({cp1251ToUtf8(r.text), r.id, false, true});
        break;
    default:
        break;
    }
    return items;
}

int paneAt(const std::vector<PaneSpan>& spans, int x)
{
    for (size_t i = 0; i < spans.size(); ++i)
        if (x >= spans[i].left && x < spans[i].right)
            return static_cast<int>(i);
    return -1;
}

// --- CounterPane ---

CounterPane::CounterPane(QWidget* parent) : PaneLabel(parent), m_image(maskedPixmap(QImage(":/bitmaps/209"), qRgb(255, 0, 255))) {}

void CounterPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_image.isNull())
        p.drawPixmap(QRect(1, 0, 32, 19).translated(0, (height() - 19) / 2), m_image, QRect(0, 0, 32, 19));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect().adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text());
}

// --- ZelStatusBar ---

ZelStatusBar::ZelStatusBar(QWidget* parent) : QStatusBar(parent) {}

void PaneLabel::setPaneWidth(int width)
{
    m_width = width;
    setMinimumWidth(0);
    setMaximumWidth(width);
    updateGeometry();
}

int ZelStatusBar::paneAtX(int x) const
{
    std::vector<PaneSpan> spans;
    for (QWidget* pane : m_panes) {
        // A hidden pane still gets the empty span [0, 0), which no x matches; leaving it out would
        // shift the index of the panes after it.
        const QRect r = pane->isVisible() ? pane->geometry() : QRect();
        spans.push_back({r.isNull() ? 0 : r.left(), r.isNull() ? 0 : r.right() + 1});
    }
    return paneAt(spans, x);
}

void ZelStatusBar::contextMenuEvent(QContextMenuEvent* event)
{
    const int pane = paneAtX(event->pos().x());
    // Panes 0 to 5 take right clicks; the lock panes do not.
    if (pane >= 0 && pane <= 5)
        emit paneMenuRequested(pane, event->globalPos());
    // Accepted even when no signal was sent, so the click does not pass on to the parent widget.
    event->accept();
}
