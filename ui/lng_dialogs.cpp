/*
 * Passes the English texts of dialogs, property pages and property sheets through translate.
 * translateDialog walks the widget tree or takes a list of control ids, and each window class
 * calls it from onInitDialog. A page does this on its first show and a sheet on its first
 * setVisible(true), each guarded by a flag so that translated text is not looked up again. OK on a
 * sheet asks the initialised pages for consent, then lets them commit.
 */
#include "ui/lng_dialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include "common/lang.h"
#include "ui/ui_helpers.h"

namespace {

QString tr8(const QString& text) { return QString::fromUtf8(translate(text.toStdString())); }

// The control's text, translated when it is not empty.
void translateControl(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!label->text().isEmpty())
            label->setText(tr8(label->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (!button->text().isEmpty())
            button->setText(tr8(button->text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (!group->title().isEmpty())
            group->setTitle(tr8(group->title()));
    }
}

// A skipped widget hides its whole subtree from translateTree, so the inner line edit of a combo
// or spin box is not reached either.
bool isSkipped(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const CLngPropertyPage*>(w) || w->isWindow();
}

void translateTree(QWidget* parent)
{
    // Layouts are children too but not widgets, and are passed over; the controls they arrange are
    // children of the parent widget and are still found.
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || isSkipped(w))
            continue;
        translateControl(w);
        translateTree(w);
    }
}

} // namespace

void translateDialog(QWidget* window, const int* ids)
{
    if (!window)
        return;
    // The list must end with 0. Ids without a control are ignored, and isSkipped is not consulted,
    // though translateControl changes just labels, buttons and group boxes.
    if (ids) {
        for (; *ids; ++ids)
            if (QWidget* w = findItem(window, *ids))
                translateControl(w);
    } else {
        translateTree(window);
    }
    if (!window->windowTitle().isEmpty())
        window->setWindowTitle(tr8(window->windowTitle()));
}

void CLngEdgeDlg::onInitDialog()
{
    // The base runs first so that any text it sets is translated as well.
    CEdgeDlg::onInitDialog();
    translateDialog(this, nullptr);
}

CLngPropertyPage::CLngPropertyPage(int templateId, QWidget* parent) : QWidget(parent)
{
    if (templateId)
        setProperty("dialogId", templateId);
}

void CLngPropertyPage::onInitDialog() { translateDialog(this, nullptr); }

void CLngPropertyPage::showEvent(QShowEvent* event)
{
    // The flag is set before the call, so a show event raised during initialisation cannot start
    // it again. accept also relies on it to tell which pages have been shown.
    if (!m_initialised) {
        m_initialised = true;
        onInitDialog();
    }
    QWidget::showEvent(event);
}

CLngPropertySheet::CLngPropertySheet(const std::string& caption, QWidget* parent, int selectPage) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(caption));
    build(selectPage);
}

CLngPropertySheet::CLngPropertySheet(int captionId, QWidget* parent, int selectPage) : QDialog(parent)
{
    setProperty("captionId", captionId);
    build(selectPage);
}

// No pages exist yet, so selectPage is just remembered until the first show. The buttons get their
// texts in onInitDialog and are identified by ctrlId: 1 OK, 9 Help, 2 Cancel.
void CLngPropertySheet::build(int selectPage)
{
    m_selectPage = selectPage;
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto makeButton = [&](int id) {
        auto* b = new QPushButton(this);
        b->setProperty("ctrlId", id);
        // An auto-default button would take the Enter key while focused; without it, Enter keeps
        // going to OK.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    m_ok = makeButton(1);
    m_ok->setDefault(true);
    m_help = makeButton(9);
    m_cancel = makeButton(2);
    layout->addLayout(row);
    connect(m_ok, &QPushButton::clicked, this, &CLngPropertySheet::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CLngPropertySheet::reject);
    connect(m_help, &QPushButton::clicked, this, &CLngPropertySheet::helpRequested);
}

// The caption must be set before this call, because the tab text is taken once here;
// translateDialog does not handle tab texts.
void CLngPropertySheet::addPage(CLngPropertyPage* page)
{
    m_tabs->addTab(page, QString::fromUtf8(translate(page->caption())));
}

int CLngPropertySheet::pageCount() const { return m_tabs->count(); }

CLngPropertyPage* CLngPropertySheet::page(int index) const
{
    return qobject_cast<CLngPropertyPage*>(m_tabs->widget(index));
}

// Indexes out of range are ignored, which also covers the -1 that indexOf gives for a page not in
// the sheet.
void CLngPropertySheet::setActivePage(int index)
{
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

void CLngPropertySheet::setActivePage(CLngPropertyPage* page) { setActivePage(m_tabs->indexOf(page)); }

int CLngPropertySheet::activeIndex() const { return m_tabs->currentIndex(); }

void CLngPropertySheet::setVisible(bool visible)
{
    // Runs before the sheet appears, so the selected page is the first to be shown and
    // initialised. A valid selectPage replaces a page activated before the first show.
    if (visible && !m_initialised) {
        m_initialised = true;
        setActivePage(m_selectPage);
        onInitDialog();
    }
    QDialog::setVisible(visible);
}

void CLngPropertySheet::onInitDialog()
{
    m_ok->setText("OK");
    m_help->setText("Help");
    m_cancel->setText("Cancel");
    translateDialog(this, nullptr);
}

// Two passes, so that no page commits before all have agreed. Pages never shown are left out of
// both: with three tabs and only the first opened, only that one is asked and committed.
void CLngPropertySheet::accept()
{
    for (int i = 0; i < pageCount(); ++i)
        if (CLngPropertyPage* p = page(i); p && p->isInitialised() && !p->onKillActive())
            return;
    for (int i = 0; i < pageCount(); ++i)
        if (CLngPropertyPage* p = page(i); p && p->isInitialised())
            p->onOK();
    done(1);
}

// The result is 2, not QDialog::Rejected (0), so callers must compare with 1 rather than test for
// non-zero.
void CLngPropertySheet::reject() { done(2); }
