/*
 * Holds three small dialogs: a from and to range, a file name with a browse button, and a running
 * test that can be aborted. The first two edit widgets of their own and write to the caller's
 * strings only on OK. The test dialog follows two flags, aborted and done, which decide what its
 * single button does.
 */
#include "engine/gui/small_dlgs.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/lang.h"
#include "common/messages.h"
#include "ui/digit_edit.h"
#include "ui/file_chooser.h"
#include "ui/ui_helpers.h"

namespace {

QLabel* newLabel(const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setProperty("ctrlId", -1);
    return label;
}

QPushButton* newButton(const char* text, int id)
{
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setProperty("ctrlId", id);
    b->setAutoDefault(false);
    return b;
}

// onOk runs before done(1), so the caller's data is complete when the dialog returns; Cancel ends
// with 2 and never calls it. The lambda keeps its own copy of onOk, since the argument is gone by
// the time of the click.
void addOkCancel(CLngEdgeDlg* dlg, const std::function<void()>& onOk)
{
    QPushButton* ok = newButton("OK", 1);
    QPushButton* cancel = newButton("Cancel", 2);
    ok->setDefault(true);
    dlg->buttonLayout()->addWidget(ok);
    dlg->buttonLayout()->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, dlg, [dlg, onOk] {
        onOk();
        dlg->done(1);
    });
    QObject::connect(cancel, &QPushButton::clicked, dlg, [dlg] { dlg->done(2); });
}

} // namespace

// --- CReadParamsDlg ---

CReadParamsDlg::CReadParamsDlg(std::vector<std::string>& texts, const std::string& title, int templateId,
                               QWidget* parent)
    : CLngEdgeDlg(templateId, parent), m_texts(texts), m_title(title)
{
    setWindowTitle("Read params");
    // The x allows a prefix such as 0x1F; the text is handed back as typed, without conversion.
    const char* digits = "0123456789xabcdefABCDEF";
    m_from = new CDigitEdit(digits);
    m_from->setProperty("ctrlId", 136);
    m_to = new CDigitEdit(digits);
    m_to->setProperty("ctrlId", 137);
    auto* grid = new QGridLayout;
    grid->addWidget(newLabel("From:"), 0, 0);
    grid->addWidget(m_from, 0, 1);
    grid->addWidget(newLabel("To:"), 1, 0);
    grid->addWidget(m_to, 1, 1);
    contentLayout()->addLayout(grid);
    contentLayout()->addStretch(1);
    addOkCancel(this, [this] {
        // The caller may pass fewer than two texts, so both places must exist before they are
        // written.
        if (m_texts.size() < 2)
            m_texts.resize(2);
        m_texts[0] = m_from->text().toStdString();
        m_texts[1] = m_to->text().toStdString();
    });
    resize(ui::dialogUnits(150, 80));
}

// A missing text leaves its field empty, and an empty title keeps the one set in the constructor.
void CReadParamsDlg::onInitDialog()
{
    CLngEdgeDlg::onInitDialog();
    if (m_texts.size() > 0)
        m_from->setText(QString::fromStdString(m_texts[0]));
    if (m_texts.size() > 1)
        m_to->setText(QString::fromStdString(m_texts[1]));
    if (!m_title.empty())
        setWindowTitle(QString::fromStdString(m_title));
}

// --- CFileNameDlg ---

CFileNameDlg::CFileNameDlg(std::string& path, QWidget* parent) : CLngEdgeDlg(215, 8, parent), m_path(path)
{
    setWindowTitle("Encrypt array file");
    m_edit = new QLineEdit(QString::fromStdString(path));
    m_edit->setProperty("ctrlId", 1096);
    m_browse = newButton("...", 3);
    m_browse->setFixedWidth(ui::dialogUnitsX(16));
    connect(m_browse, &QPushButton::clicked, this, [this] { browse(); });
    auto* row = new QHBoxLayout;
    row->addWidget(newLabel("File:"));
    row->addWidget(m_edit, 1);
    row->addWidget(m_browse);
    contentLayout()->addLayout(row);
    contentLayout()->addStretch(1);
    // The only place that writes the caller's path.
    addOkCancel(this, [this] { m_path = m_edit->text().toStdString(); });
    resize(ui::dialogUnits(220, 60));
}

// The chosen file goes into the edit field only, so Cancel still leaves the caller's path alone.
void CFileNameDlg::browse()
{
    ui::FileRequest request;
    request.open = true;
    request.defaultExt = "enc";
    // Pairs of label and pattern, parted by | and closed by ||.
    request.filter = "Encrypt File (*.enc)|*.enc|All files(*.*)|*.*||";
    request.initialName = m_edit->text().toStdString();
    request.parent = this;
    std::string chosen;
    if (ui::chooseFile(request, chosen))
        m_edit->setText(QString::fromStdString(chosen));
}

// --- AbortDlg ---

AbortDlg::AbortDlg(QWidget* parent) : ThreadDlg(228, parent)
{
    setWindowTitle("Internal programmer test");
    m_text = newLabel("Test execution...");
    m_text->setProperty("ctrlId", 1104);
    m_text->setAlignment(Qt::AlignCenter);
    contentLayout()->addWidget(m_text, 1);
    m_button = newButton("Abort", 2);
    buttonLayout()->addWidget(m_button);
    buttonLayout()->addStretch(1);
    connect(m_button, &QPushButton::clicked, this, [this] { press(); });
    resize(ui::dialogUnits(160, 60));
}

// While the test runs, the first press asks for the abort and leaves the dialog open until
// onOperationDone; further presses do nothing. Once the test is done, a press closes the dialog.
void AbortDlg::press()
{
    if (m_done) {
        done(2);
        return;
    }
    if (!m_aborted) {
        m_aborted = true;
        RequestAbort();
    }
}

// Escape ends up here, and must not close the dialog while the operation is still running.
void AbortDlg::reject() { press(); }

// After an abort the dialog closes at once and the result is not shown. Otherwise it stays open
// with the outcome, where 0 means Ok, and the button now closes it because m_done is set.
void AbortDlg::onOperationDone(int result)
{
    m_done = true;
    if (m_aborted) {
        done(2);
        return;
    }
    if (result == 0)
        OkBeep();
    m_text->setText(QString::fromStdString(translate(std::string(result == 0 ? "Test - Ok" : "Test - Err"))));
    m_button->setText(QString::fromStdString(translate(std::string("Close"))));
}
