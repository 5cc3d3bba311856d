/*
 * Builds a progress dialog of two text lines, a percent and a bar, and lets the caller update them
 * through slots. The constructor creates and lays out the widgets, and onInitDialog empties the
 * texts and translates the button. Abort, Escape and the close box all meet in reject, where
 * m_noCancel decides whether they have any effect.
 */
#include "ui/progress_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/messages.h"
#include "ui/adv_font.h"
#include "ui/ui_helpers.h"

namespace ui {
QString percentText(int percent) { return QString("%1%").arg(std::min(percent, 100)); }
} // namespace ui

namespace {

QLabel* centredLabel(QWidget* parent, int id, int widthDu, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setProperty("ctrlId", id);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    // A fixed width keeps the layout still while texts of different lengths come and go.
    label->setFixedWidth(ui::dialogUnitsX(widthDu));
    // Plain text shows characters such as "<" in a name literally instead of as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CProgressDlg::CProgressDlg(bool noCancel, QWidget* parent)
    : CEdgeDlg(IDD, parent ? parent : GetModalParent()), m_noCancel(noCancel)
{
    setWindowTitle("Progress");
    CAdvFont textFont;
    textFont.create("Ms sans serif", 19, false, false);
    const QFont font = textFont.qfont();

    m_operation = centredLabel(this, IDC_OPERATION, 225, font);
    m_device = centredLabel(this, IDC_DEVICE, 224, font);
    m_percent = centredLabel(this, IDC_PERCENT, 35, font);
    m_bar = new QProgressBar(this);
    m_bar->setProperty("ctrlId", int(IDC_BAR));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(ui::dialogUnitsX(205), std::max(ui::dialogUnitsY(6), 10));

    // The group keeps its place relative to the centre as the dialog grows.
    QVBoxLayout* content = contentLayout();
    content->addStretch(1);
    content->addWidget(m_operation, 0, Qt::AlignHCenter);
    content->addSpacing(ui::dialogUnitsY(4));
    content->addWidget(m_device, 0, Qt::AlignHCenter);
    content->addSpacing(ui::dialogUnitsY(6));
    content->addWidget(m_percent, 0, Qt::AlignHCenter);
    content->addSpacing(ui::dialogUnitsY(3));
    content->addWidget(m_bar, 0, Qt::AlignHCenter);
    content->addStretch(1);

    m_abort = new QPushButton("Abort", this);
    m_abort->setProperty("ctrlId", int(IDC_ABORT));
    m_abort->setFixedSize(ui::dialogUnits(50, 14));
    m_abort->setDefault(true);
    buttonLayout()->addWidget(m_abort);
    connect(m_abort, &QPushButton::clicked, this, &CProgressDlg::reject);

    if (m_noCancel) {
        // Hiding the button and the window controls is only the visible half; reject also has to
        // refuse, since Escape still reaches it. Changing window flags hides a window already on
        // screen, so this belongs in the constructor.
        m_abort->hide();
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setWindowFlag(Qt::WindowSystemMenuHint, false);
    }
    resize(ui::dialogUnits(237, 106));
}

void CProgressDlg::onInitDialog()
{
    CEdgeDlg::onInitDialog();
    // Empty lines first, so no placeholder is ever seen.
    m_operation->clear();
    m_device->clear();
    m_percent->clear();
    static const int kTranslated[] = {IDC_ABORT, 0};
    translateDialog(this, kTranslated);
}

void CProgressDlg::setPos(int percent)
{
    // QProgressBar ignores a value outside its range, so without the clamp 130 would leave the bar
    // at its last position instead of full.
    m_bar->setValue(std::clamp(percent, 0, 100));
    m_percent->setText(ui::percentText(percent));
}

void CProgressDlg::setTitle(const QString& text) { m_device->setText(text); }

void CProgressDlg::setCaption(const QString& text) { m_operation->setText(text); }

void CProgressDlg::reject()
{
    if (m_noCancel)
        return;
    // The stop request goes out before the dialog ends. The result is 2, where QDialog's own
    // reject would give 0.
    RequestAbort();
    done(2);
}

// Empty rather than pure virtual, so a derived dialog may leave the result unheeded.
void ThreadDlg::onOperationDone(int) {}
