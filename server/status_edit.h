#pragma once
// The row's status field: a read-only edit with its own background and text
// colours, kept while read-only.

#include <QColor>
#include <QLineEdit>

#include <cstdint>

// Status colours as COLORREF (0x00BBGGRR).
constexpr std::uint32_t kStatusGrey = 0xD2D2D2;
constexpr std::uint32_t kStatusRed = 0x0000B4;
constexpr std::uint32_t kStatusGreen = 0x00B400;
constexpr std::uint32_t kColorBlack = 0x000000;
constexpr std::uint32_t kColorWhite = 0xFFFFFF;

// A COLORREF (0x00BBGGRR) as a QColor; QColor(0xRRGGBB) would swap red and blue.
QColor colorFromColorref(std::uint32_t colorref);

class CStatusEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CStatusEdit(QWidget* parent = nullptr);

    void setBkColor(const QColor& color);
    void setTextColor(const QColor& color);
    QColor bkColor() const { return m_bk; }
    QColor textColor() const { return m_text; }

private:
    void applyColors();

    QColor m_bk;
    QColor m_text;
};
