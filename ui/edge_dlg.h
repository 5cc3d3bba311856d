#pragma once
// The program's dialog look: the face colour with one raised panel inset from
// the edges and a band at the bottom for the buttons; resizable, with the
// initial size as the minimum.  Result codes are the platform's (OK 1,
// Cancel 2, ...), always through done(code).

#include <QDialog>
#include <QPalette>
#include <QRect>

class QBoxLayout;
class QHBoxLayout;
class QPainter;
class QVBoxLayout;

// Edge kinds and sides of drawEdge.
enum : unsigned {
    BDR_RAISEDOUTER = 0x1,
    BDR_SUNKENOUTER = 0x2,
    BDR_RAISEDINNER = 0x4,
    BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
    EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
    EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
    EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
};
enum : unsigned {
    BF_LEFT = 0x1,
    BF_TOP = 0x2,
    BF_RIGHT = 0x4,
    BF_BOTTOM = 0x8,
    BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM,
    BF_MIDDLE = 0x800,
};

// Draws a 3-D edge on the outermost pixels of rect: the outer border, then
// the inner one inside it, each one pixel wide, the top-left sides first and
// the bottom-right sides over them at the corners; BF_MIDDLE fills what is
// left inside with the Button colour.
void drawEdge(QPainter& painter, const QRect& rect, unsigned edge, unsigned flags, const QPalette& palette);

namespace ui {
// Dialog units of the original 8-point dialog font (base units 6 x 13).
QSize dialogUnits(int x, int y);
int dialogUnitsX(int x);
int dialogUnitsY(int y);
} // namespace ui

class CEdgeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEdgeDlg(QWidget* parent = nullptr);
    CEdgeDlg(int templateId, QWidget* parent);
    CEdgeDlg(int templateId, int topInset, QWidget* parent);

    int topInset() const { return m_topInset; }
    int bottomInset() const { return m_bottomInset; }
    // The panel: the client rectangle less 5, top inset, 5 and bottom inset.
    QRect panelRect() const;

    // Controls inside the panel, and the right-aligned button row in the
    // bottom band.
    QVBoxLayout* contentLayout() const { return m_content; }
    QHBoxLayout* buttonLayout() const { return m_buttons; }

    void setVisible(bool visible) override;

public slots:
    void reject() override;

protected:
    // Runs once, before the dialog is first shown.  Derived classes call the
    // base's first.
    virtual void onInitDialog() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    int m_bottomInset = 40;  // set before the first show to change it

private:
    void build();
    void applyInsets();

    int m_topInset = 10;
    bool m_initialised = false;
    QVBoxLayout* m_outer = nullptr;
    QVBoxLayout* m_content = nullptr;
    QWidget* m_buttonBand = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};
