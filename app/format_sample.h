#pragma once
// The View options page's sample: the text runs of a small editor excerpt in
// the edited style set, and the control that paints them.

#include <QWidget>

#include <string>
#include <vector>

#include "common/draw_list.h"
#include "common/styles.h"

struct SampleRun {
    int x = 0;
    int y = 0;  // the text's top
    std::string text;
    int element = 0;      // STYLE_DATA ... STYLE_CHIP
    bool opaque = false;  // the text rectangle is filled with the element's background first
    bool operator==(const SampleRun&) const = default;
};

// h + h / 2, with h the height of "0" in element 0's font.
int sampleLineHeight(ITextMeasurer& measurer, CStyles& styles);
// The header texts (transparent, in the header band) and one data row.
std::vector<SampleRun> sampleRuns(ITextMeasurer& measurer, CStyles& styles);

class CFormatSampleCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CFormatSampleCtrl(QWidget* parent = nullptr);

    // The set painted; the page edits it and calls update().
    void setStyles(CStyles* styles);
    CStyles* styles() const { return m_styles; }

    // Room for the header band, the data row and half a line below it.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CStyles* m_styles = nullptr;
};
