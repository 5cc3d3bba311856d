#pragma once
// The main tool bar: one button per command of its table, each image cut
// from a strip of cells on a mask colour, in three looks: the plain image
// under the mouse, the lighter look normally and the grey look disabled.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QToolBar>

#include <functional>
#include <string>
#include <vector>

// The image with the pixels of the mask colour transparent.
QPixmap maskedPixmap(QImage image, QRgb mask);

class CToolBar24 : public QToolBar {
    Q_OBJECT
public:
    // The button commands in order; 0 is a separator.
    static const std::vector<int>& buttonIds();

    explicit CToolBar24(QWidget* parent = nullptr);

    // Cuts bitmap id (":/bitmaps/<id>") into cx x cy cells; false when it is
    // missing or has fewer cells than buttons.
    bool loadImages(int cx, int cy, int bitmapId, QRgb mask);
    // The icon of one strip cell: Active plain, Normal and Disabled the looks.
    static QIcon makeIcon(const QImage& cell, QRgb mask);
    // Tool tips and prompts from the menu texts (id -> translated text).
    void setTexts(const std::function<std::string(int id)>& menuText);
    // Greys each button by the rule given.
    void refreshEnabled(const std::function<bool(int id)>& enabled);
    QAction* button(int id) const;

signals:
    void command(int id);

private:
    std::vector<QAction*> m_buttons;
};
