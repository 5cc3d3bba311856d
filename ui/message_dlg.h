#pragma once
// CMessageDlg: a long text in a read-only edit with a kind caption, "OK"
// and optionally "Continue".

#include <QSize>
#include <string>
#include <vector>

#include "common/draw_list.h"
#include "ui/edge_dlg.h"

class QPlainTextEdit;
class QPushButton;

namespace ui {
// The caption of a message kind (5 warning, 6 information, 7 error; else empty), untranslated.
const char* messageKindCaption(int kind);
// The grown size for the text's lines (split at "\n"): each line measured
// without a trailing "\r", a line of only "\r" adding nothing, an empty line
// the height of "G"; width widest + 100, height text + current + 30.
QSize messageDlgSize(const std::vector<std::string>& lines, ITextMeasurer& measurer, const QSize& current);
// "\n" -> "\r\n", behind a leading "\r\n".
std::string messageDlgText(const std::string& text);
// Caps a box to the screen's available area.
QSize capToScreen(const QSize& size, const QWidget* widget);
} // namespace ui

class CMessageDlg : public CEdgeDlg {
    Q_OBJECT
public:
    enum : int { IDD = 138, IDC_TEXT = 1027, IDC_OK = 1040, IDC_CONTINUE = 1036 };
    // The size before the text grows it.
    static constexpr QSize kInitialSize{320, 150};

    // The parent defaults to GetModalParent().
    explicit CMessageDlg(QWidget* parent = nullptr);

    // Runs the dialog; 1 when it ended with Continue, else 0.
    int show(int kind, int mode, const std::string& text);
    using CEdgeDlg::show;
    // The text, mode and caption that show sets, without running.
    void prepare(int kind, int mode, const std::string& text);

    const std::string& text() const { return m_text; }
    QPlainTextEdit* edit() const { return m_edit; }

protected:
    void onInitDialog() override;

private:
    std::string m_text;
    QString m_caption;
    int m_mode = 0;
    QPlainTextEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_continue;
};
