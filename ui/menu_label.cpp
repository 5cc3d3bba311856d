/*
 * Measures and paints the menu bar labels and defines the CAdvFont members that build their font.
 * Measuring and drawing both pad the text through menuLabelText, so the framed width fits what is
 * painted.
 */
#include "ui/menu_label.h"

#include <QPainter>
#include <QWidget>

#include "common/styles.h"
#include "ui/adv_font.h"
#include "ui/colorref.h"
#include "ui/edge_dlg.h"
#include "ui/qt_font_factory.h"

bool CAdvFont::create(const char* face, int height, bool bold, bool italic)
{
    setFace(face ? face : "");
    setSize(static_cast<uint32_t>(height));
    setBold(bold);
    setItalic(italic);
    return true;
}

QFont CAdvFont::qfont() const { return ui::fontFromSpec(*this); }

QString menuLabelText(const QString& text) { return ' ' + text.trimmed() + ' '; }

QFont menuLabelFont()
{
    CAdvFont font;
    font.create("Verdana", 15, false, false);
    return font.qfont();
}

QSize measureMenuLabel(const QString& text, const QFontMetrics& metrics)
{
    return QSize(metrics.horizontalAdvance(menuLabelText(text)), metrics.height());
}

QSize measureMenuLabel(const QString& text) { return measureMenuLabel(text, QFontMetrics(menuLabelFont())); }

void drawMenuLabel(const QString& text, QPainter& painter, const QRect& rect, const TextStyle& style, int state)
{
    const QFont font = menuLabelFont();
    const QSize size = measureMenuLabel(text, QFontMetrics(font));
    QRect own = rect;
    // QRect::right() is the last pixel inside, hence the + 1: in a rect covering x 0..99, a label
    // 40 wide starts at 60.
    own.setLeft(rect.right() + 1 - size.width());
    painter.save();
    painter.setFont(font);
    // A label wider than rect would start left of it; the intersection keeps the fill inside.
    painter.fillRect(own.intersected(rect), ui::toQColor(style.bkColor));
    painter.setPen(ui::toQColor(style.textColor));
    painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, menuLabelText(text));
    // Any state other than 1 or 2 is drawn etched.
    const unsigned edge = state == 1 ? EDGE_SUNKEN : state == 2 ? EDGE_RAISED : EDGE_ETCHED;
    // A painter on something other than a widget, such as a pixmap, has no palette to offer, so
    // the default one is used.
    const auto* widget = dynamic_cast<const QWidget*>(painter.device());
    drawEdge(painter, own, edge, BF_RECT, widget ? widget->palette() : QPalette());
    painter.restore();
}
