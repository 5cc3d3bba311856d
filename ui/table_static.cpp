/*
 * Fills the widget with the background colour and then lets the table, if one is set, draw itself
 * over it in the widget's own font.
 */
#include "ui/table_static.h"

#include <QPainter>

#include "common/draw_list.h"
#include "ui/draw_target.h"

CTableStatic::CTableStatic(const QColor& background, QWidget* parent) : QWidget(parent), m_background(background)
{
}

void CTableStatic::setTable(CUDrawList* table)
{
    m_table = table;
    update();
}

void CTableStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (m_table) {
        ui::QtDrawTarget target(painter, font());
        m_table->draw(target);
    }
}
