#pragma once
// The owner-drawn labels of the main frame's menu bar: the trimmed text with
// one blank before and after, in Verdana 15, framed at the right.

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
struct TextStyle;

// " text " of the trimmed text.
QString menuLabelText(const QString& text);
QFont menuLabelFont();
// The label's size in the metrics given (those of menuLabelFont() unless
// the caller measures with another).
QSize measureMenuLabel(const QString& text, const QFontMetrics& metrics);
QSize measureMenuLabel(const QString& text);
// Right-aligned on one line, vertically centred, in the style's colours; the
// label's own width at the right is framed etched (state 0), sunken (1) or
// raised (2).
void drawMenuLabel(const QString& text, QPainter& painter, const QRect& rect, const TextStyle& style, int state);
