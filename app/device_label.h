#pragma once
// The device name at the right end of the menu bar, drawn as the toolkit's
// menu label: etched normally, raised under the mouse, sunken while pressed
// or while its popup is open.

#include <QString>
#include <QWidget>

class DeviceLabel : public QWidget {
    Q_OBJECT
public:
    explicit DeviceLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // 0 etched, 1 sunken, 2 raised (drawMenuLabel's states).
    int state() const;
    void setPopupOpen(bool open);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    bool m_hot = false;
    bool m_pressed = false;
    bool m_popupOpen = false;
};
