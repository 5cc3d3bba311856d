#pragma once
// CMyHyperLink: a label that behaves as a link: underlined, blue, white
// while the mouse is over it, with the pointing-hand cursor; a click opens
// its target.

#include <QLabel>
#include <QString>

class CMyHyperLink : public QLabel {
    Q_OBJECT
public:
    static const QColor kNormalColour;  // (0, 0, 255)
    static const QColor kHoverColour;   // (255, 255, 255)

    explicit CMyHyperLink(QWidget* parent = nullptr);
    explicit CMyHyperLink(const QString& text, QWidget* parent = nullptr);

    void setUrl(const QString& target) { m_target = target; }
    QString url() const { return m_target; }
    void enableToolTip(bool enable) { m_toolTipEnabled = enable; }
    // Shown only while the tooltip is enabled.
    void setToolTipText(const QString& text);
    bool isHovering() const { return m_hover; }

    // Opens a valid URL with a scheme (anything else is traced); false when
    // nothing was opened.  The hover look ends either way.
    bool openTarget();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A font set later stays underlined.
    void changeEvent(QEvent* event) override;

private:
    void setup();
    void setHover(bool on);

    QString m_target;
    bool m_toolTipEnabled = false;
    bool m_hover = false;
    bool m_pressed = false;
};
