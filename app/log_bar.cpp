#include "app/log_bar.h"

#include <QAbstractItemView>
#include <QScreen>

#include <algorithm>

CLogBar::CLogBar(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(1000);  // the popup's height is set below
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view()->setTextElideMode(Qt::ElideNone);
}

void CLogBar::addLine(const QString& line)
{
    addItem(line);
    setCurrentIndex(count() - 1);
}

void CLogBar::showPopup()
{
    QComboBox::showPopup();
    // As wide as the bar and 300 pixels tall, under the bar unless the
    // screen has no room there.
    QWidget* popup = view()->window();
    QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 4096, 4096);
    const int height = std::min(kDropHeight, area.height());
    QPoint at = mapToGlobal(QPoint(0, this->height()));
    if (at.y() + height > area.bottom() + 1)
        at.setY(std::max(area.top(), mapToGlobal(QPoint(0, 0)).y() - height));
    popup->setGeometry(at.x(), at.y(), width(), height);
    view()->scrollTo(view()->currentIndex());
}
