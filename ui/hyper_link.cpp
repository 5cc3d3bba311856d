/*
 * Drives a link-style label from Qt events. Entering and leaving switch the text colour through
 * setHover, and a left press followed by a release inside the label calls openTarget, which hands
 * the URL to the desktop.
 */
#include "ui/hyper_link.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include "common/trace_log.h"

const QColor CMyHyperLink::kNormalColour(0, 0, 255);
const QColor CMyHyperLink::kHoverColour(255, 255, 255);

CMyHyperLink::CMyHyperLink(QWidget* parent) : QLabel(parent) { setup(); }

CMyHyperLink::CMyHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent) { setup(); }

void CMyHyperLink::setup()
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setHover(false);
}

// The setFont call raises another FontChange; the underline test ends that recursion after one
// step.
void CMyHyperLink::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && !font().underline()) {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
    }
}

void CMyHyperLink::setToolTipText(const QString& text)
{
    if (m_toolTipEnabled)
        setToolTip(text);
}

void CMyHyperLink::setHover(bool on)
{
    m_hover = on;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, on ? kHoverColour : kNormalColour);
    setPalette(p);
    repaint();
}

bool CMyHyperLink::openTarget()
{
    // The scheme test is needed besides isValid: a bare name such as readme.txt parses as a valid
    // relative URL.
    const QUrl url(m_target, QUrl::StrictMode);
    bool opened = false;
    if (url.isValid() && !url.scheme().isEmpty())
        opened = QDesktopServices::openUrl(url);
    else
        g_traceLog.printf("hyperlink: not a URL: %s\n", m_target.toUtf8().constData());
    setHover(false);
    return opened;
}

void CMyHyperLink::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    setHover(true);
}

void CMyHyperLink::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    setHover(false);
}

void CMyHyperLink::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CMyHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the position is checked; dragging off the label cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        openTarget();
}
