#pragma once
// One programmer's row in the gang server: port and serial number, the
// script, the coloured status and the Start/Stop button.

#include <QGroupBox>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;
class CStatusEdit;

class CGangRow : public QGroupBox {
    Q_OBJECT
public:
    // The row's size with a label column of kLabelColumn pixels (33 to 161).
    static constexpr int kWidth = 515;
    static constexpr int kHeight = 40;
    static constexpr int kLabelColumn = 128;
    // Space kept between a label and the file name when the column widens.
    static constexpr int kLabelGap = 4;

    // The label's text, and the pixels it needs at font.
    static QString labelText(const std::string& port, unsigned serial);
    static int labelTextWidth(const QFont& font, const QString& text);
    // The label column that every row's label fits in: kLabelColumn, or
    // wider for a label that needs more.
    static int labelColumnFor(int widestLabel) { return std::max(kLabelColumn, widestLabel + kLabelGap); }
    // The width of a row with that label column.
    static int widthFor(int labelColumn) { return kWidth + labelColumn - kLabelColumn; }

    // The label is as wide as its text; the controls after it move right by
    // what labelColumn has beyond kLabelColumn, and the row widens as much.
    CGangRow(int index, const std::string& port, unsigned serial, const QFont& boldFont, int labelColumn,
             QWidget* parent);

    // Shows the file name, keeps the path and enables Start.
    void setScript(const std::string& path);
    const std::string& getScript() const { return m_script; }

    // The instance this row runs, owned by the caller; caption "Stop".
    void setProcess(QProcess* process);
    QProcess* process() const { return m_process; }
    bool running() const { return m_process != nullptr; }
    // Forgets the instance (without stopping it); caption "Start".
    void resetProcess();
    // Terminates the row's instance, kill after graceMs, and reaps it.
    void stopProcess(int graceMs);

    // The end of the row's instance, known before its last messages are in.
    void markEnded(int exitCode) { m_ended = true; m_exitCode = exitCode; }
    bool ended() const { return m_ended; }
    int exitCode() const { return m_exitCode; }

    // A status message: "log", "err" and "ctrl" set colours and text; other
    // tags leave the status as it is.
    void showStatus(const std::string& tag, const std::string& text);
    // Colours as COLORREF and the text; tag is what lastTag reports.
    void setStatus(std::uint32_t bk, std::uint32_t fg, const QString& text, const std::string& tag);
    const std::string& lastTag() const { return m_lastTag; }

    int index() const { return m_index; }
    unsigned serial() const { return m_serial; }
    const std::string& port() const { return m_port; }

    QPushButton* browseButton() const { return m_browse; }
    QLabel* label() const { return m_label; }
    QLineEdit* fileEdit() const { return m_file; }
    CStatusEdit* statusEdit() const { return m_status; }
    QPushButton* startButton() const { return m_start; }

signals:
    void startStopClicked(int index);
    void scriptChanged(int index);

private:
    void chooseScript();

    int m_index;
    std::string m_port;
    unsigned m_serial;
    std::string m_script;
    QProcess* m_process = nullptr;
    bool m_ended = false;
    int m_exitCode = 0;
    std::string m_lastTag;

    QPushButton* m_browse;
    QLabel* m_label;
    QLineEdit* m_file;
    CStatusEdit* m_status;
    QPushButton* m_start;
};

// An MFC-style filter ("Name (*.x)|*.x||") as a Qt file-dialog filter.
QString qtFileFilter(const QString& mfcFilter);
