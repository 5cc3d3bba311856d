/*
 * Lays out and paints a small excerpt of a hex editor in the colours and fonts of a style set.
 * sampleRuns turns the set into positioned texts, and paintEvent draws them over the data
 * background and a raised header band. Both take their heights from sampleLineHeight, so band, row
 * and minimum size stay in step. The control keeps only a pointer to the set, which must stay
 * valid while it is shown; without one it paints nothing.
 */
#include "app/format_sample.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/colorref.h"
#include "ui/draw_target.h"
#include "ui/edge_dlg.h"

int sampleLineHeight(ITextMeasurer& measurer, CStyles& styles)
{
    // Integer half: a height of 16 gives 24, one of 15 gives 22.
    const int h = measurer.measure(&styles.style(STYLE_DATA).font, "0").cy;
    return h + h / 2;
}

std::vector<SampleRun> sampleRuns(ITextMeasurer& measurer, CStyles& styles)
{
    const int lh = sampleLineHeight(measurer, styles);
    std::vector<SampleRun> runs;
    int x = 2;
    for (const char* text : {"013", "00 01", "02 03", "0123456789ABCDEF"}) {
        runs.push_back({x, lh / 4 - 2, text, STYLE_HEADER, false});
        x += measurer.measure(&styles.style(STYLE_HEADER).font, text).cx + 10;
    }
    struct Piece {
        const char* text;
        int element;
        int gapAfter;
    };
    // A zero gap lets the next piece begin where this one's text ends, so the character columns
    // join up.
    const Piece row[] = {{"020", STYLE_ADDRESS, 10},
                         {"FF FF", STYLE_DATA, 10},
                         {"41 73", STYLE_SELECTION, 20},
                         {"..As", STYLE_SELECTION, 0},
                         {"cii.........", STYLE_ASCII, 0}};
    x = 1;
    for (const Piece& p : row) {
        runs.push_back({x, lh, p.text, p.element, true});
        x += measurer.measure(&styles.style(p.element).font, p.text).cx + p.gapAfter;
    }
    return runs;
}

CFormatSampleCtrl::CFormatSampleCtrl(QWidget* parent) : QWidget(parent) {}

void CFormatSampleCtrl::setStyles(CStyles* styles)
{
    m_styles = styles;
    updateGeometry();
    update();
}

QSize CFormatSampleCtrl::minimumSizeHint() const
{
    if (!m_styles)
        return {0, 0};
    ui::QtTextMeasurer measurer(font());
    const int lh = sampleLineHeight(measurer, *m_styles);
    // A line height of 24 asks for 60 pixels; the width is left free.
    return {0, 2 * lh + lh / 2};
}

void CFormatSampleCtrl::paintEvent(QPaintEvent*)
{
    if (!m_styles)
        return;
    QPainter painter(this);
    ui::QtTextMeasurer measurer(font());
    painter.fillRect(rect(), ui::toQColor(m_styles->style(STYLE_DATA).bkColor));
    const int lh = sampleLineHeight(measurer, *m_styles);
    drawEdge(painter, QRect(0, 0, width(), lh), BDR_RAISEDINNER, BF_RECT | BF_MIDDLE, palette());
    for (const SampleRun& run : sampleRuns(measurer, *m_styles)) {
        const TextStyle& style = m_styles->style(run.element);
        const QFont font = measurer.fontOf(&style.font);
        const QFontMetrics metrics(font);
        const QString text = QString::fromStdString(run.text);
        if (run.opaque)
            painter.fillRect(QRect(run.x, run.y, metrics.horizontalAdvance(text), metrics.height()),
                             ui::toQColor(style.bkColor));
        painter.setFont(font);
        painter.setPen(ui::toQColor(style.textColor));
        // drawText wants the baseline, while a run stores the top, hence the ascent.
        painter.drawText(run.x, run.y + metrics.ascent(), text);
    }
}
