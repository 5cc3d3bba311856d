#pragma once
// CTableStatic: paints a drawn table on a background colour.

#include <QColor>
#include <QWidget>

class CUDrawList;

class CTableStatic : public QWidget {
    Q_OBJECT
public:
    explicit CTableStatic(const QColor& background, QWidget* parent = nullptr);

    // The caller keeps the table alive while it is shown; null shows none.
    void setTable(CUDrawList* table);
    CUDrawList* table() const { return m_table; }
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CUDrawList* m_table = nullptr;
    QColor m_background;
};
