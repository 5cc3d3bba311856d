#pragma once
// The log bar: a drop-down list of every log line of the run; the newest
// is selected and shown while the list is closed.

#include <QComboBox>

class CLogBar : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kDropHeight = 300;

    explicit CLogBar(QWidget* parent = nullptr);
    // Appends the line and selects it.
    void addLine(const QString& line);
    void showPopup() override;
};
