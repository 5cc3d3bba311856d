/*
 * Implements the small dialogs of the hex editor: find, goto, block selection and fill. The base
 * class calls onInitDialog() once at the first show and onDestroy() whenever the dialog is
 * finished, so the derived classes load their fields from the editor core in the one and read them
 * back in the other. Results are parsed in the editor's radix and depend on whether the caret is
 * in the character column. Code 1 means accepted and 2 cancelled, and callers should test it
 * before using a result.
 */
#include "editors/gui/hex_dialogs.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "buffers/device_context.h"
#include "editors/gui/editor_host.h"
#include "editors/gui/hex_wnd.h"
#include "editors/hex_format.h"
#include "platform/codepage.h"
#include "ui/digit_edit.h"
#include "ui/lng_dialogs.h"
#include "ui/ui_helpers.h"

namespace {
const char* radixSet(int radix)
{
    // The blank is allowed so that cells can be typed apart. Any radix other than decimal and
    // octal gets the hex digits in both cases.
    return radix == RADIX_DEC ? " 0123456789" : radix == RADIX_OCT ? " 01234567" : " 0123456789aAbBcCdDeEfF";
}

QLabel* label(const char* text, int id, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    if (id)
        l->setProperty("ctrlId", id);
    return l;
}
} // namespace

// --- CHexWndDlg ---

CHexWndDlg::CHexWndDlg(const QPoint* position, int templateId, CHexWnd* editor, QWidget* parent)
    : QDialog(parent), m_editor(editor)
{
    setProperty("dialogId", templateId);
    // The point is copied, so the caller's may go away before the dialog is shown.
    if (position)
        m_position = *position;
}

void CHexWndDlg::setVisible(bool visible)
{
    if (visible && !m_initialised) {
        // Done at the first show because a virtual call from the constructor would not reach the
        // derived class. Later shows skip it and leave the fields as they are. The size is
        // adjusted after the translation, which can change the text widths.
        m_initialised = true;
        onInitDialog();
        translateDialog(this);
        adjustSize();
        if (m_position)
            move(*m_position);
    }
    QDialog::setVisible(visible);
}

void CHexWndDlg::done(int code)
{
    // Runs for every result code, cancel included, and while the input fields still exist.
    onDestroy();
    QDialog::done(code);
}

void CHexWndDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        // F1 is consumed even when the dialog has no help topic.
        if (m_helpTopic)
            editorHost().help(m_helpTopic);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without this flag Enter goes on to QDialog, which presses the default button.
        if (m_enterAccepts) {
            done(1);
            return;
        }
        break;
    case Qt::Key_Escape:
        // Handled here so that Escape gives 2, the code of the Cancel button; QDialog itself would
        // return 0.
        done(2);
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

// --- CMiniDlg ---

CMiniDlg::CMiniDlg(const QPoint* position, int templateId, CHexWnd* editor, QWidget* parent)
    : CHexWndDlg(position, templateId, editor, parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_enterAccepts = true;
}

void CMiniDlg::showEvent(QShowEvent* event)
{
    CHexWndDlg::showEvent(event);
    // With the mouse grabbed, clicks outside the dialog arrive here too, which mouseReleaseEvent()
    // needs to close it.
    grabMouse();
}

void CMiniDlg::hideEvent(QHideEvent* event)
{
    // Pairs with the grab in showEvent(); otherwise the hidden dialog would go on taking the mouse
    // input.
    releaseMouse();
    CHexWndDlg::hideEvent(event);
}

void CMiniDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        CloseOnClickOutside(this, event->position().toPoint());
    CHexWndDlg::mouseReleaseEvent(event);
}

// --- CDigitDlg ---

CDigitDlg::CDigitDlg(const QPoint* position, int templateId, CHexWnd* editor, QWidget* parent, const char* text)
    : CMiniDlg(position, templateId, editor, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(label(text, 0, frame));
    // In the character column no digit set is passed, since the input is text there; otherwise the
    // set follows the editor's radix.
    m_edit = new CDigitEdit(editor && editor->core().isInCharColumn() ? nullptr
                                                                         : radixSet(editor ? editor->core().getRadix() : 2),
                            frame);
    m_edit->setProperty("ctrlId", 136);
    row->addWidget(m_edit, 1);
    m_edit->setFocus();
}

// --- CFindDlg ---

CFindDlg::CFindDlg(CHexWnd* editor, QWidget* parent) : CDigitDlg(nullptr, 161, editor, parent, "Find:")
{
    m_helpTopic = 10;
    m_edit->setMinimumWidth(ui::dialogUnitsX(170));
}

void CFindDlg::onInitDialog()
{
    const HexEditorCore& c = m_editor->core();
    // The last search is offered again: as text in the character column, elsewhere as cell values
    // in the current radix.
    if (c.isInCharColumn()) {
        if (!c.findText.empty())
            m_edit->setText(QString::fromStdString(cp1251ToUtf8(std::string(c.findText.begin(), c.findText.end()))));
    } else {
        m_edit->setText(QString::fromStdString(patternToText(c.findBytes, c.getRadix(), c.getBytesPerCell())));
    }
}

void CFindDlg::onDestroy()
{
    HexEditorCore& c = m_editor->core();
    std::string text = m_edit->text().toStdString();
    if (c.isInCharColumn()) {
        std::string bytes = utf8ToCp1251(text);
        c.findText.assign(bytes.begin(), bytes.end());
        // getPattern() returns findBytes, so a text search has to fill both. A search by numbers
        // leaves findText alone, and the last text comes back when the caret returns to the
        // character column.
        c.findBytes = c.findText;
    } else {
        c.findBytes = textToPattern(text, c.getRadix(), c.getBytesPerCell());
    }
}

std::vector<uint8_t> CFindDlg::getPattern() const { return m_editor->core().findBytes; }

// --- CGotoDlg ---

CGotoDlg::CGotoDlg(const QPoint* position, CHexWnd* editor, QWidget* parent)
    : CDigitDlg(position, 162, editor, parent, "Goto")
{
    m_helpTopic = 11;
}

// The number is read in the radix the editor shows, so the same digits give another address in
// another radix.
void CGotoDlg::onDestroy() { m_result = parseNumber(m_edit->text().toStdString(), m_editor->core().getRadix()); }

// --- CStartEndBlockDlg ---

CStartEndBlockDlg::CStartEndBlockDlg(const QPoint* position, CHexWnd* editor, QWidget* parent)
    : CHexWndDlg(position, 208, editor, parent)
{
    m_helpTopic = 21;
    setWindowTitle("Select block");
    auto* grid = new QGridLayout(this);
    m_from = new QLineEdit(this);
    m_from->setProperty("ctrlId", 1090);
    m_upto = new QLineEdit(this);
    m_upto->setProperty("ctrlId", 137);
    grid->addWidget(label("Buffer From", 0, this), 0, 0);
    grid->addWidget(m_from, 0, 1);
    grid->addWidget(label("Buffer Upto", 0, this), 1, 0);
    grid->addWidget(m_upto, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton("OK", this);
    ok->setProperty("ctrlId", 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setProperty("ctrlId", 2);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The buttons call done() directly, so their codes match those of the keys and onDestroy()
    // runs either way.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    setMinimumWidth(ui::dialogUnitsX(152));
}

void CStartEndBlockDlg::onInitDialog()
{
    auto r = m_editor->core().blockDisplayRange();
    // With no block selected both fields stay empty.
    if (!r)
        return;
    int radix = m_editor->core().getRadix();
    m_from->setText(QString::fromStdString(formatNumber(r->first, radix)));
    m_upto->setText(QString::fromStdString(formatNumber(r->last, radix)));
}

void CStartEndBlockDlg::onDestroy()
{
    // The same radix as in onInitDialog(), so unchanged fields give back the range that was shown.
    int radix = m_editor->core().getRadix();
    m_start = parseNumber(m_from->text().toStdString(), radix);
    m_end = parseNumber(m_upto->text().toStdString(), radix);
}

// --- CFillData ---

CFillData::CFillData(CHexWnd* editor, QWidget* parent) : CHexWndDlg(nullptr, 153, editor, parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_enterAccepts = true;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(label("Data:", 0, frame));
    const HexEditorCore& c = editor->core();
    m_edit = new CDigitEdit(frame);
    m_edit->setProperty("ctrlId", 136);
    // The input is limited to one cell: one character in the character column, the cell's digits
    // for classes below 8, and a single 0 or 1 for the others.
    if (c.isInCharColumn()) {
        m_edit->setMaxChars(1);
    } else if (devCtx().devClass < 8) {
        m_edit->setAllowed(radixSet(c.getRadix()));
        m_edit->setMaxChars(c.getDigitsPerCell());
    } else {
        m_edit->setAllowed(" 01");
        m_edit->setMaxChars(1);
    }
    row->addWidget(m_edit, 1);
    m_edit->setFocus();
}

void CFillData::onDestroy()
{
    const HexEditorCore& c = m_editor->core();
    QString text = m_edit->text();
    // An unset value tells the caller that nothing usable was entered.
    m_value.reset();
    if (c.isInCharColumn()) {
        std::string bytes = utf8ToCp1251(text.toStdString());
        if (!bytes.empty())
            m_value = static_cast<uint8_t>(bytes[0]);
        return;
    }
    std::vector<uint8_t> p = textToPattern(text.toStdString(), c.getRadix(), c.getBytesPerCell());
    if (p.empty())
        return;
    uint32_t v = 0;
    // The first byte is the lowest: 0x34, 0x12 give 0x1234. More than four bytes would shift past
    // the 32 bits of v, so the rest is ignored.
    for (size_t i = 0; i < p.size() && i < 4; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    m_value = v;
}
