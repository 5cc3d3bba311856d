/*
 * Adds the PLM table's own commands and the polarity word's editor to the common window. Keys and
 * commands meet the PLM core and the CHexWnd handling in turn, and a polarity request left by a
 * key moves the focus to the header. CInverseEdit keeps its text and position in PolarityEditCore,
 * attached to the same exchange as the table, and can send the focus back to the table window.
 */
#include "editors/gui/plm_wnd.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "common/styles.h"
#include "editors/gui/header_wnd.h"
#include "ui/colorref.h"
#include "ui/qt_font_factory.h"

CPlmWnd::CPlmWnd(IDataExch* exch, CStyles* styles, QWidget* parent)
    : CHexWnd(exch, styles, parent, std::make_unique<PlmEditorCore>())
{
}

// Line commands go to the PLM core first; ids it does not take fall through to the common
// handling.
bool CPlmWnd::onCommand(int id)
{
    if (plmCore().lineCommand(id)) {
        refresh(-1);
        return true;
    }
    return CHexWnd::onCommand(id);
}

void CPlmWnd::keyPressEvent(QKeyEvent* event)
{
    CHexWnd::keyPressEvent(event);
    // Asked after the base has run the key through the core, since that may leave the request. A
    // negative value means none; otherwise it is the position to select.
    int p = plmCore().takePolarityRequest();
    if (p >= 0 && m_plmHeader) {
        m_plmHeader->polarity()->setPosition(p);
        m_plmHeader->setFocus(Qt::OtherFocusReason);
    }
}

// --- polarity ---

CInverseEdit::CInverseEdit(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setObjectName("polarityEdit");
    setProperty("ctrlId", 1001);
}

void CInverseEdit::setEditor(CPlmWnd* editor)
{
    m_editor = editor;
    // A null editor detaches the core from its exchange.
    m_core.attach(editor ? &editor->ownExch() : nullptr);
    update();
}

void CInverseEdit::setPosition(int position)
{
    // The word has eight positions, so 9 becomes 7 and -1 becomes 0.
    m_core.position = std::clamp(position, 0, 7);
    update();
}

QFont CInverseEdit::letterFont() const { return ui::fontFromSpec(getMainStyles().style(STYLE_DATA).font); }

int CInverseEdit::letterWidth() const { return QFontMetrics(letterFont()).horizontalAdvance('0'); }

void CInverseEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const TextStyle& st = getMainStyles().style(STYLE_DATA);
    QFont font = letterFont();
    QFontMetrics fm(font);
    p.fillRect(rect(), ui::toQColor(st.bkColor));
    p.setFont(font);
    p.setPen(ui::toQColor(st.textColor));
    p.drawText(0, fm.ascent(), QString::fromStdString(m_core.text()));
    if (hasFocus()) {
        // An inverting block: the letter under it stays readable.
        const int w = fm.horizontalAdvance('0');
        const int x = m_core.caretX(w);
        p.fillRect(QRect(x, 0, w, fm.height()), ui::toQColor(st.textColor));
        const std::string text = m_core.text();
        // Each position takes two characters of the text, so position 3 is character 6.
        const size_t at = static_cast<size_t>(2 * m_core.position);
        if (at < text.size()) {
            p.setPen(ui::toQColor(st.bkColor));
            p.drawText(x, fm.ascent(), QString(QChar::fromLatin1(text[at])));
        }
    }
}

void CInverseEdit::keyPressEvent(QKeyEvent* event)
{
    KeyInput k = toKeyInput(*event);
    PolarityEditCore::Result r = m_core.keyDown(k.vk);
    // Comes before the focus change, whose early return would otherwise skip it.
    if (r.modified)
        editorHost().markModified();
    if (r.focusEditor && m_editor) {
        m_editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (r.repaint)
        repaint();
    event->accept();
}

void CInverseEdit::mousePressEvent(QMouseEvent* event)
{
    m_core.click(event->position().toPoint().x(), letterWidth());
    setFocus(Qt::MouseFocusReason);
    update();
}

void CInverseEdit::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void CInverseEdit::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Refusing Qt's focus move lets Tab and Shift+Tab reach keyPressEvent.
bool CInverseEdit::focusNextPrevChild(bool) { return false; }
