#pragma once
// A colour drop-down: swatches of the 16 basic colours, the current colour
// when it is none of them, and "..." for any other colour.  Colours are
// COLORREF values (0x00BBGGRR).

#include <QComboBox>

#include <cstdint>
#include <functional>

class ColorCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ColorCombo(QWidget* parent = nullptr);

    // Shows the colour without reporting it.
    void setColor(uint32_t colorref);
    uint32_t color() const { return m_color; }

    // The chooser behind "..."; it answers false when cancelled.  The
    // default is QColorDialog (tests replace it).
    using Chooser = std::function<bool(uint32_t& colorref, QWidget* parent)>;
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

signals:
    // A colour the user picked.
    void colorChosen(uint32_t colorref);

private:
    void rebuild();
    void onActivated(int index);

    uint32_t m_color = 0;
    Chooser m_chooser;
};

// The 16 basic colours in their usual palette order.
extern const uint32_t kBasicColors[16];
