#pragma once
// The frame's status bar: the right-click menus of its panes, the painted
// counter pane and the lock-key panes.

#include <QLabel>
#include <QPixmap>
#include <QStatusBar>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devdb/recent_chips.h"

// One entry of a pane menu; a separator has id 0.
struct PaneMenuItem {
    std::string text;
    int id = 0;
    bool checked = false;
    bool enabled = true;
    bool operator==(const PaneMenuItem&) const = default;
};

// What the pane menus show.
struct PaneMenuInput {
    int pane = 0;
    bool isCom = false;
    std::vector<std::string> comNames;
    int portIndex = -1;
    std::vector<std::string> usbNames;
    std::vector<uint8_t> usbBusy;  // per USB name, 1 busy
    std::string linkPort;
    int linkSpeed = 0;
    std::vector<RecentMenuItem> recent;  // texts in CP1251
    // An operation or a script holds the link: no port or baud menu.
    bool linkBusy = false;
};

// Ids of the port entries: COM from 1090, USB from 1107, as routed.
constexpr int kComMenuFirstId = 1090;
constexpr int kComMenuMax = 17;
constexpr int kUsbMenuFirstId = 1107;
constexpr int kUsbMenuMax = 16;

// The menu of a pane (3 port, 4 baud, 5 recent devices); empty: no menu.
std::vector<PaneMenuItem> paneMenuItems(const PaneMenuInput& input);

// The pane whose [left, right) span holds x, or -1.
struct PaneSpan {
    int left = 0;
    int right = 0;
};
int paneAt(const std::vector<PaneSpan>& spans, int x);

// A pane of the width it was given.  When the bar is too narrow for every
// pane it gives way down to nothing and cuts its text, so that panes never
// overlap and never hold the frame wide.
class PaneLabel : public QLabel {
    Q_OBJECT
public:
    explicit PaneLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    void setPaneWidth(int width);
    QSize sizeHint() const override { return {m_width, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int m_width = 0;
};

// Pane 1: bitmap 209 at the left edge + 1 and the label's text right-aligned
// 3 pixels in, on a transparent background.
class CounterPane : public PaneLabel {
    Q_OBJECT
public:
    explicit CounterPane(QWidget* parent = nullptr);
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_image;
};

// Reports right clicks with the pane under them.
class ZelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit ZelStatusBar(QWidget* parent = nullptr);
    // The panes in order, for the hit test.
    void setPanes(std::vector<QWidget*> panes) { m_panes = std::move(panes); }
    int paneAtX(int x) const;

signals:
    void paneMenuRequested(int pane, const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::vector<QWidget*> m_panes;
};

// The lock-key state of the keyboard.
class ILockKeyState {
public:
    virtual ~ILockKeyState() = default;
    virtual bool capsLock() = 0;
    virtual bool numLock() = 0;
    virtual bool scrollLock() = 0;
};
// The indicators of the X display on xcb; all off on other platforms.
std::unique_ptr<ILockKeyState> makePlatformLockKeyState();
