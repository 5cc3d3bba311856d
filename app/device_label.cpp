/*
 * Combines three flags, set by the mouse handlers and setPopupOpen, into one drawing state. Each
 * change calls update(), and the later paint event reads state() again.
 */
#include "app/device_label.h"

#include <QMouseEvent>
#include <QPainter>

#include "common/styles.h"
#include "ui/menu_label.h"

DeviceLabel::DeviceLabel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("deviceLabel"));
    setFont(menuLabelFont());
    setAttribute(Qt::WA_Hover);
}

void DeviceLabel::setText(const QString& text)
{
    m_text = text;
    // The size hint is measured from the text, so the layout must be told as well as the painter.
    updateGeometry();
    update();
}

int DeviceLabel::state() const
{
    // Sunken is tested first, so it wins while the mouse is also over the label.
    if (m_pressed || m_popupOpen)
        return 1;
    return m_hot ? 2 : 0;
}

void DeviceLabel::setPopupOpen(bool open)
{
    m_popupOpen = open;
    update();
}

QSize DeviceLabel::sizeHint() const { return measureMenuLabel(m_text); }

void DeviceLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawMenuLabel(m_text, painter, rect(), getMainStyles().style(STYLE_CHIP), state());
}

void DeviceLabel::enterEvent(QEnterEvent*)
{
    m_hot = true;
    update();
}

void DeviceLabel::leaveEvent(QEvent*)
{
    m_hot = false;
    update();
}

void DeviceLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    update();
}

void DeviceLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Cleared before clicked() is emitted, so a handler no longer sees the label as pressed.
    // Releasing outside the label cancels the click.
    m_pressed = false;
    update();
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}
