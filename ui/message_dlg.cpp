/*
 * Shows a text in a modal dialog sized to fit it. prepare stores the text, mode and caption and
 * has to run before onInitDialog, which labels the buttons, measures the lines, limits the size to
 * the screen and fills the edit. The button pressed ends the dialog with its own id, which show
 * reduces to 1 for Continue and 0 for anything else.
 */
#include "ui/message_dlg.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "common/lang.h"
#include "ui/draw_target.h"
#include "ui/qt_font_factory.h"
#include "ui/ui_helpers.h"

namespace ui {

// An unknown kind gives an empty string, which prepare turns into an empty title without calling
// translate.
const char* messageKindCaption(int kind)
{
    switch (kind) {
    case 5: return "Warning";
    case 6: return "Information";
    case 7: return "Error";
    default: return "";
    }
}

// Lines holding just "\r" add no height, while a wholly empty one, such as the piece after a final
// line break, counts as high as "G". So "\r\nHi" measures one line: the width of "Hi" plus 100,
// and its height plus the current height plus 30. The height therefore only grows, but the width
// is set by the text alone.
QSize messageDlgSize(const std::vector<std::string>& lines, ITextMeasurer& measurer, const QSize& current)
{
    const int emptyHeight = measurer.measure(nullptr, "G").cy;
    int width = 0, height = 0;
    for (std::string line : lines) {
        if (line == "\r")
            continue;
        if (line.empty()) {
            height += emptyHeight;
            continue;
        }
        if (line.back() == '\r')
            line.pop_back();
        const CUSize size = measurer.measure(nullptr, line);
        height += size.cy;
        width = std::max(width, size.cx);
    }
    return QSize(width + 100, height + current.height() + 30);
}

// Expects bare "\n" breaks, since a "\r\n" in the input would come out as "\r\r\n". The leading
// break puts an empty line above the text.
std::string messageDlgText(const std::string& text)
{
    std::string out = "\r\n";
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Falls back to the primary screen without a widget screen, and returns the size unchanged when
// there is no screen at all.
QSize capToScreen(const QSize& size, const QWidget* widget)
{
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? size.boundedTo(screen->availableGeometry().size()) : size;
}

} // namespace ui

namespace {

// Returns at least one piece, even for an empty text; a final "\n" yields an empty last piece. Any
// "\r" stays on its line for messageDlgSize to handle.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            return lines;
        start = nl + 1;
    }
}

} // namespace

CMessageDlg::CMessageDlg(QWidget* parent) : CEdgeDlg(IDD, parent ? parent : GetModalParent())
{
    m_edit = new QPlainTextEdit(this);
    m_edit->setProperty("ctrlId", int(IDC_TEXT));
    m_edit->setReadOnly(true);
    FontSpec verdana;
    verdana.setFace("verdana");
    verdana.setSize(16);
    QFont font = ui::fontFromSpec(verdana);
    font.setWeight(QFont::Medium);
    m_edit->setFont(font);
    contentLayout()->addWidget(m_edit, 1);

    m_ok = new QPushButton("OK", this);
    m_ok->setProperty("ctrlId", int(IDC_OK));
    m_continue = new QPushButton("Continue", this);
    m_continue->setProperty("ctrlId", int(IDC_CONTINUE));
    for (QPushButton* b : {m_ok, m_continue}) {
        b->setMinimumSize(ui::dialogUnits(50, 14));
        buttonLayout()->addWidget(b);
    }
    m_ok->setDefault(true);
    // The ids double as dialog results, so changing them affects the comparison in show.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(IDC_OK); });
    connect(m_continue, &QPushButton::clicked, this, [this] { done(IDC_CONTINUE); });
    resize(kInitialSize);
}

void CMessageDlg::prepare(int kind, int mode, const std::string& text)
{
    m_text = ui::messageDlgText(text);
    m_mode = mode;
    const char* caption = ui::messageKindCaption(kind);
    m_caption = *caption ? QString::fromUtf8(translate(caption)) : QString();
}

int CMessageDlg::show(int kind, int mode, const std::string& text)
{
    prepare(kind, mode, text);
    return RunModal(*this) == IDC_CONTINUE ? 1 : 0;
}

void CMessageDlg::onInitDialog()
{
    CEdgeDlg::onInitDialog();
    // Only mode 1 offers a choice: OK is relabelled Close but still ends with IDC_OK, so show
    // returns 0 for it. In other modes Continue is hidden.
    if (m_mode == 1) {
        m_continue->setText(QString::fromUtf8(translate("Continue")));
        m_ok->setText(QString::fromUtf8(translate("Close")));
    }
    m_continue->setVisible(m_mode == 1);

    ui::QtTextMeasurer measurer(font());
    const QSize grown = ui::messageDlgSize(splitLines(m_text), measurer, size());
    // Never beyond the screen (the edit scrolls), never narrower than the buttons.
    resize(ui::capToScreen(grown.expandedTo(minimumSizeHint()), this));
    setWindowTitle(m_caption);
    // One line break per "\r\n": the edit would show "\r" as a second one.
    QString shown = QString::fromUtf8(m_text);
    shown.replace("\r\n", "\n");
    m_edit->setPlainText(shown);
}
