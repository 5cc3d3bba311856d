#pragma once
// Shared helpers of the widget tests.

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include "ui/ui_helpers.h"

// Grabs the widget and writes it as ZEL_SHOTS_DIR/name; returns the image.
inline QImage writeShot(QWidget& widget, const QString& name)
{
    QDir().mkpath(ZEL_SHOTS_DIR);
    const QImage image = widget.grab().toImage();
    image.save(QString(ZEL_SHOTS_DIR) + "/" + name);
    return image;
}

// Counts the pixels of the rectangle whose colour is close to c.
inline int countColour(const QImage& image, const QRect& rect, const QColor& c, int tolerance = 24)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
                std::abs(p.blue() - c.blue()) <= tolerance)
                ++n;
        }
    return n;
}
