/*
 * Builds a view from an editor and the header strip above it, and keeps the two laid out as the
 * view is resized. Construction only fixes the editor kind; create() then attaches the buffer and
 * styles, builds the editor, builds and links the header, and does the first layout. Loads,
 * updates and the clear command are handed to the editor, and do nothing before it exists.
 */
#include "editors/gui/hex_view.h"

#include <QResizeEvent>

#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/settings_vars.h"
#include "common/styles.h"
#include "editors/gui/header_wnd.h"
#include "editors/gui/jedec_wnd.h"
#include "editors/gui/plm_wnd.h"
#include "editors/hex_commands.h"

CHexView::CHexView(QWidget* parent)
    : QWidget(parent), m_kind(selectEditorKind(devCtx().devClass, UseJedecEditor))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

CHexView::~CHexView() = default;

void CHexView::create()
{
    if (m_created)
        return;
    // Has to come first: the editor constructors below take m_exch and m_styles, which the
    // subclass fills in here.
    attachBuffer();
    m_created = true;
    switch (m_kind) {
    case EditorKind::Plm: m_editor = new CPlmWnd(m_exch, m_styles, this); break;
    case EditorKind::Jedec: m_editor = new CJedecWnd(m_exch, m_styles, this); break;
    case EditorKind::Hex: m_editor = new CHexWnd(m_exch, m_styles, this); break;
    }
    m_editor->setGeometry(0, 0, 100, 100);
    setFocusProxy(m_editor);
    createHeader();
    recalcLayout();
}

void CHexView::createHeader()
{
    switch (m_kind) {
    case EditorKind::Plm: m_header = new CPlmHeader(this); break;
    case EditorKind::Jedec: m_header = new CJedecHeader(this); break;
    case EditorKind::Hex: m_header = new CHeaderWnd(this); break;
    }
    m_editor->setHeader(m_header);
    m_header->setEditor(m_editor);
    if (auto* plm = qobject_cast<CPlmWnd*>(m_editor)) {
        // This cast relies on both switches testing the same m_kind, so a PLM editor is paired
        // with a PLM header.
        auto* header = static_cast<CPlmHeader*>(m_header);
        plm->setPlmHeader(header);
        header->polarity()->setEditor(plm);
    }
    m_header->setGeometry(0, 0, 100, 100);
}

void CHexView::recalcLayout()
{
    if (!m_created)
        return;
    int h = m_header->getHeight();
    // A view 300 high with a header of 40 leaves the editor 260; a view lower than its header
    // gives it 0.
    m_editor->setGeometry(0, h, width(), std::max(0, height() - h));
    m_header->setGeometry(0, 0, width(), h);
    m_header->update();
}

void CHexView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    recalcLayout();
}

bool CHexView::onCommand(int id)
{
    if (id != ID_INIT_BUFFER || !m_editor)
        return false;
    m_editor->core().initBuffer();
    m_editor->refresh(-1);
    return true;
}

void CHexView::onBufferLoaded(int64_t from, int64_t to)
{
    if (!m_editor)
        return;
    m_editor->selectRange(from, to, true);
    m_editor->focusFirstCell();
}

void CHexView::onUpdate()
{
    if (m_editor)
        m_editor->refresh(-1);
}

void CMainHexView::attachBuffer()
{
    m_exch = getExch(0);
    m_styles = &getMainStyles();
}

void CEepromHexView::attachBuffer()
{
    m_exch = getExch(1);
    m_styles = &getAddStyles();
}

void CJedecView::attachBuffer()
{
    m_exch = getExch(2);
    m_styles = &getMainStyles();
}

CHexView* createHexView(HexViewKind kind, QWidget* parent)
{
    // The requested kind picks the buffer and styles, while the editor class inside still follows
    // the device. create() is a separate step because a base constructor can't reach the
    // subclass's attachBuffer().
    CHexView* view = nullptr;
    switch (kind) {
    case HexViewKind::Main: view = new CMainHexView(parent); break;
    case HexViewKind::Eeprom: view = new CEepromHexView(parent); break;
    case HexViewKind::Jedec: view = new CJedecView(parent); break;
    }
    view->create();
    return view;
}
