/*
 * Paints 3-D edges and builds a dialog whose layout fits inside a painted panel. The constructors
 * create the layouts, derived classes fill them, and the first show runs onInitDialog, applies the
 * insets again and fixes the minimum size. Painting and layout share the side, top and bottom
 * insets, so the controls stay inside the edge that paintEvent draws.
 */
#include "ui/edge_dlg.h"

#include <QBoxLayout>
#include <QPainter>
#include <QVariant>

namespace {

// Panel padding between the raised edge and the controls inside it.
constexpr int kPanelPadding = 6;
constexpr int kSideInset = 5;

void edgeLines(QPainter& p, const QRect& r, unsigned flags, const QColor& topLeft, const QColor& bottomRight)
{
    // QRect's right and bottom are the last pixels inside: a 10 by 10 rectangle at 0,0 has both at
    // 9. The top and left lines stop at 8, leaving the corners to the bottom-right colour.
    const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    if (flags & BF_TOP)
        p.fillRect(QRect(QPoint(l, t), QPoint(rt - 1, t)), topLeft);
    if (flags & BF_LEFT)
        p.fillRect(QRect(QPoint(l, t), QPoint(l, b - 1)), topLeft);
    if (flags & BF_BOTTOM)
        p.fillRect(QRect(QPoint(l, b), QPoint(rt, b)), bottomRight);
    if (flags & BF_RIGHT)
        p.fillRect(QRect(QPoint(rt, t), QPoint(rt, b)), bottomRight);
}

// Only the flagged sides move in, so a side without an edge keeps its pixels for the inner border
// or the fill.
QRect shrink(const QRect& r, unsigned flags)
{
    return r.adjusted((flags & BF_LEFT) ? 1 : 0, (flags & BF_TOP) ? 1 : 0, (flags & BF_RIGHT) ? -1 : 0,
                      (flags & BF_BOTTOM) ? -1 : 0);
}

} // namespace

void drawEdge(QPainter& painter, const QRect& rect, unsigned edge, unsigned flags, const QPalette& palette)
{
    // A rectangle given with negative width or height is turned round first, since the line
    // arithmetic expects left before right and top before bottom.
    QRect r = rect.normalized();
    if (r.isEmpty())
        return;
    const QColor light = palette.color(QPalette::Light), midlight = palette.color(QPalette::Midlight),
                 dark = palette.color(QPalette::Dark), shadow = palette.color(QPalette::Shadow);
    // The raised bit wins if both the raised and sunken bits of a border are set.
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (edge & BDR_RAISEDOUTER)
            edgeLines(painter, r, flags, midlight, shadow);
        else
            edgeLines(painter, r, flags, dark, light);
        r = shrink(r, flags);
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (edge & BDR_RAISEDINNER)
            edgeLines(painter, r, flags, light, dark);
        else
            edgeLines(painter, r, flags, shadow, midlight);
        r = shrink(r, flags);
    }
    if ((flags & BF_MIDDLE) && !r.isEmpty())
        painter.fillRect(r, palette.color(QPalette::Button));
}

namespace ui {
// Adding half the divisor rounds to the nearest pixel: 7 units across give 44 / 4 = 11, and 14
// units down give 186 / 8 = 23.
int dialogUnitsX(int x) { return (x * 6 + 2) / 4; }
int dialogUnitsY(int y) { return (y * 13 + 4) / 8; }
QSize dialogUnits(int x, int y) { return QSize(dialogUnitsX(x), dialogUnitsY(y)); }
} // namespace ui

CEdgeDlg::CEdgeDlg(QWidget* parent) : QDialog(parent) { build(); }

CEdgeDlg::CEdgeDlg(int templateId, QWidget* parent) : QDialog(parent)
{
    setProperty("dialogId", templateId);
    build();
}

CEdgeDlg::CEdgeDlg(int templateId, int topInset, QWidget* parent) : QDialog(parent), m_topInset(topInset)
{
    setProperty("dialogId", templateId);
    build();
}

void CEdgeDlg::build()
{
    setSizeGripEnabled(true);
    m_outer = new QVBoxLayout(this);
    m_outer->setSpacing(0);
    m_content = new QVBoxLayout;
    m_outer->addLayout(m_content, 1);
    m_buttonBand = new QWidget(this);
    m_buttons = new QHBoxLayout(m_buttonBand);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    // The leading stretch pushes buttons added after it to the right.
    m_buttons->addStretch(1);
    m_outer->addWidget(m_buttonBand);
    applyInsets();
}

void CEdgeDlg::applyInsets()
{
    const int pad = kPanelPadding;
    // With a top inset of 10 the margins are 11, 16 and 11. The bottom one is 0 because the button
    // band fills that space, and the content's own margin keeps the controls 6 pixels above the
    // panel's lower edge.
    m_outer->setContentsMargins(kSideInset + pad, m_topInset + pad, kSideInset + pad, 0);
    m_content->setContentsMargins(0, 0, 0, pad);
    m_buttonBand->setFixedHeight(m_bottomInset);
}

QRect CEdgeDlg::panelRect() const
{
    // A 400 by 300 dialog with insets 10 and 40 gets a panel of 390 by 250 at 5,10.
    return rect().adjusted(kSideInset, m_topInset, -kSideInset, -m_bottomInset);
}

void CEdgeDlg::setVisible(bool visible)
{
    if (visible && !m_initialised) {
        // Set before the hook runs, so a show from within onInitDialog does not start the
        // initialisation again.
        m_initialised = true;
        onInitDialog();
        // The constructor used the default bottom inset; this picks up a value that a derived
        // class has set since.
        applyInsets();
        // WA_Resized marks a size set explicitly, which is kept and only grown where the contents
        // need more room.
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
        else
            resize(size().expandedTo(minimumSizeHint()));
        setMinimumSize(size());
    }
    QDialog::setVisible(visible);
}

// Escape and the window's close button also end here, so they return 2 and not QDialog's own 0.
void CEdgeDlg::reject() { done(2); }

void CEdgeDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    drawEdge(painter, panelRect(), BDR_RAISEDINNER, BF_RECT | BF_MIDDLE, palette());
}

void CEdgeDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    update();
}
