/*
 * Paints the header strips above the editors. A model made for the attached editor supplies the
 * captions in unscrolled coordinates, and the widget shifts them by the editor's horizontal scroll
 * while painting. The fuse-map and PLM strips replace the model through makeModel(); the PLM strip
 * also carries a child editor for the polarities, which it keeps in place and hands the focus to.
 */
#include "editors/gui/header_wnd.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "common/styles.h"
#include "editors/gui/hex_wnd.h"
#include "editors/gui/plm_wnd.h"
#include "platform/codepage.h"
#include "ui/colorref.h"
#include "ui/edge_dlg.h"
#include "ui/qt_font_factory.h"

namespace {
// Measures in the font it is given.
class SpecMeasurer : public ITextMeasurer {
public:
    CUSize measure(const FontSpec* font, const std::string& text) override
    {
        // No font spec means Qt's default font. The text is converted from code page 1251 just as
        // in drawTexts(), so measured and painted widths agree.
        QFontMetrics fm(font ? ui::fontFromSpec(*font) : QFont());
        return {fm.horizontalAdvance(QString::fromStdString(cp1251ToUtf8(text))), fm.height()};
    }
};
} // namespace

CHeaderWnd::CHeaderWnd(QWidget* parent) : QWidget(parent), m_measurer(std::make_unique<SpecMeasurer>())
{
    // Qt does not clear the background of an opaque widget, so paintEvent() has to cover it
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
}

CHeaderWnd::~CHeaderWnd() = default;

void CHeaderWnd::setEditor(CHexWnd* editor)
{
    m_editor = editor;
    // The virtual makeModel() is called here and not in the constructor, where an override in a
    // derived class would not be reached. Without an editor there is no model, and the height is
    // 0.
    m_model = editor ? makeModel(editor->core(), *m_measurer) : nullptr;
}

std::unique_ptr<HeaderModel> CHeaderWnd::makeModel(const HexEditorCore& core, ITextMeasurer& m) const
{
    return std::make_unique<HeaderModel>(core, m);
}

int CHeaderWnd::getHeight() const { return m_model ? m_model->getHeight() : 0; }

std::vector<HeaderCaption> CHeaderWnd::captions() const
{
    return m_model ? m_model->captions() : std::vector<HeaderCaption>{};
}

int CHeaderWnd::scrollX() const { return m_editor ? m_editor->scrollOffset().x() : 0; }

void CHeaderWnd::drawTexts(QPainter& painter, const std::vector<HeaderCaption>& texts) const
{
    QFontMetrics fm(painter.font());
    int s = scrollX();
    // The caption's y is the top of the text while drawText() takes the baseline, hence the
    // ascent. With a scroll of 50, a caption at x 120 is painted at 70.
    for (const HeaderCaption& c : texts)
        painter.drawText(static_cast<int>(c.x) - s, c.y + fm.ascent(), QString::fromStdString(cp1251ToUtf8(c.text)));
}

int CHeaderWnd::drawCaptions(QPainter& painter)
{
    std::vector<HeaderCaption> texts;
    int64_t x = m_model ? m_model->drawCaptions(texts) : 0;
    drawTexts(painter, texts);
    return static_cast<int>(x);
}

void CHeaderWnd::drawExtra(QPainter& painter, int x)
{
    std::vector<HeaderCaption> texts;
    if (m_model)
        m_model->drawExtra(texts, x);
    drawTexts(painter, texts);
}

void CHeaderWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    int s = scrollX();
    int h = getHeight();
    // The panel starts at -s, so it needs width() + s to reach the right border: with width 400
    // and scroll 100 it spans -100 to 400, or further if the cells do.
    int wl = static_cast<int>(std::max<int64_t>(m_editor ? m_editor->core().cellsRightEdge() : 0, width() + s));
    drawEdge(p, QRect(-s, 0, wl, h), BDR_RAISEDINNER, BF_RECT | BF_MIDDLE, palette());
    if (!m_editor)
        return;
    const CStyles* styles = m_editor->core().getStyles();
    if (styles) {
        p.setFont(ui::fontFromSpec(styles->style(STYLE_HEADER).font));
        p.setPen(ui::toQColor(styles->style(STYLE_HEADER).textColor));
    }
    p.setBackgroundMode(Qt::TransparentMode);
    // The x after the last cell column, returned by drawCaptions(), is where the extra captions
    // start.
    drawExtra(p, drawCaptions(p));
}

// --- fuse map ---

std::unique_ptr<HeaderModel> CJedecHeader::makeModel(const HexEditorCore& core, ITextMeasurer& m) const
{
    return std::make_unique<JedecHeaderModel>(core, m);
}

// --- PLM table ---

CPlmHeader::CPlmHeader(QWidget* parent) : CHeaderWnd(parent)
{
    m_polarity = new CInverseEdit(this);
    setFocusPolicy(Qt::StrongFocus);
}

std::unique_ptr<HeaderModel> CPlmHeader::makeModel(const HexEditorCore& core, ITextMeasurer& m) const
{
    return std::make_unique<PlmHeaderModel>(core, m);
}

void CPlmHeader::placePolarity()
{
    if (!m_model || !m_editor)
        return;
    // The cast holds because makeModel() of this class creates a PlmHeaderModel.
    CURect r = static_cast<const PlmHeaderModel&>(*m_model).polarityRect();
    QRect want(r.left - scrollX(), r.top, r.width, r.height);
    // Runs on every paint, so an unchanged geometry is not set again.
    if (m_polarity->geometry() != want)
        m_polarity->setGeometry(want);
}

void CPlmHeader::paintEvent(QPaintEvent* event)
{
    // Placing the child here lets it follow the scroll whenever the strip is repainted.
    placePolarity();
    CHeaderWnd::paintEvent(event);
}

void CPlmHeader::resizeEvent(QResizeEvent* event)
{
    CHeaderWnd::resizeEvent(event);
    placePolarity();
}

void CPlmHeader::focusInEvent(QFocusEvent* event)
{
    CHeaderWnd::focusInEvent(event);
    // The strip does not keep the focus; the reason is passed on so that the child can tell a tab
    // from a click.
    m_polarity->show();
    m_polarity->setFocus(event->reason());
}

void CPlmHeader::mousePressEvent(QMouseEvent* event)
{
    // A click on the strip thus reaches the polarity editor through focusInEvent().
    setFocus(Qt::MouseFocusReason);
    CHeaderWnd::mousePressEvent(event);
}
