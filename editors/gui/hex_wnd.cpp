/*
 * Wraps HexEditorCore in a Qt scroll area: the core keeps the layout, scroll position and block,
 * and this class supplies input, painting, dialogs and clipboard. Handlers pass keys, mouse and
 * commands to the core, which collects effects; takeEffects() hands them over and apply() turns
 * them into repaints, scroll bar changes, host calls and further commands. Code that leaves
 * effects in the core needs apply() afterwards, or the screen falls behind. The scroll bars mirror
 * the core's position, and m_syncing keeps that mirroring from coming back as user scrolling.
 */
#include "editors/gui/hex_wnd.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QThread>

#include <climits>
#include <functional>
#include <mutex>
#include <set>

#include "buffers/data_exch.h"
#include "common/styles.h"
#include "editors/gui/hex_dialogs.h"
#include "editors/hex_commands.h"
#include "editors/hex_format.h"
#include "editors/hex_menu.h"
#include "platform/codepage.h"
#include "ui/colorref.h"
#include "ui/qt_font_factory.h"
#include "ui/ui_helpers.h"

namespace {
constexpr const char* kClipboardMime = "application/x-chexwnd-binary";

// Measures with the font given at construction and ignores the FontSpec argument, so the core's
// cell sizes agree with the font paintEvent() draws with. Text is converted from code page 1251
// first, as it is when drawn.
class QtMeasurer : public ITextMeasurer {
public:
    explicit QtMeasurer(const QFont& font) : m_metrics(font) {}
    CUSize measure(const FontSpec*, const std::string& text) override
    {
        return {m_metrics.horizontalAdvance(QString::fromStdString(cp1251ToUtf8(text))), m_metrics.height()};
    }

private:
    QFontMetrics m_metrics;
};

// Editors enter this set in their constructor and leave it in their destructor; setFrozen() walks
// it to redraw them after a thaw.
std::set<CHexWnd*>& liveEditors()
{
    static std::set<CHexWnd*> editors;
    return editors;
}

// Held for the whole of postBlockOperation(), which records the requesting editor below. The
// QPointer turns null by itself when that editor is destroyed.
std::mutex g_blockEditorLock;
QPointer<CHexWnd> g_blockEditor;

QColor styleText(const CStyles* styles, int index)
{
    return styles ? ui::toQColor(styles->style(index).textColor) : QColor(Qt::black);
}

QColor styleBack(const CStyles* styles, int index)
{
    return styles ? ui::toQColor(styles->style(index).bkColor) : QColor(Qt::white);
}
} // namespace

CHexWnd::CHexWnd(IDataExch* exch, CStyles* styles, QWidget* parent, std::unique_ptr<HexEditorCore> core)
    : QAbstractScrollArea(parent), m_core(core ? std::move(core) : std::make_unique<HexEditorCore>())
{
    liveEditors().insert(this);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_font = styles ? ui::fontFromSpec(styles->style(STYLE_DATA).font) : QFont();
    m_font.setStyleHint(QFont::TypeWriter);
    // The order matters from here on: the measurer needs the finished font, and the core needs the
    // measurer before it can compute a layout. The core gets a plain pointer, while m_measurer
    // keeps the ownership.
    m_measurer = std::make_unique<QtMeasurer>(m_font);
    m_core->attach(exch, styles, m_measurer.get());
    m_core->resetFormats();
    m_core->computeLayout();
    m_scrollTimer.setInterval(100);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CHexWnd::onScrollTimer);
    int flash = QApplication::cursorFlashTime();
    // Qt gives the time of a full on and off cycle, so each toggle takes half of it: 1000 ms gives
    // 500. Without a positive time the interval stays 0, which focusInEvent() reads as a caret
    // that doesn't blink.
    if (flash > 0) {
        m_blinkTimer.setInterval(flash / 2);
        connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
            m_caretOn = !m_caretOn;
            viewport()->update(caretRect());
        });
    }
    updateScrollSizes();
    apply(m_core->takeEffects());
    publishFormat();
}

CHexWnd::~CHexWnd()
{
    liveEditors().erase(this);
    // Puts the host's format display back to six hex digits, hex radix and single bytes, since
    // this editor's own format no longer applies. The core is still alive here, as members are
    // destroyed after the destructor body.
    editorHost().publishViewFormat(isEeprom(), "%06lX", RADIX_HEX, false);
}

void CHexWnd::publishFormat()
{
    editorHost().publishViewFormat(isEeprom(), longAddressFormat(m_core->addressFormat), m_core->getRadix(),
                                   m_core->getBytesPerCell() >= 2);
}

QPoint CHexWnd::scrollOffset() const
{
    // The core scrolls in 64 bits but QPoint holds int, so a far vertical offset is capped at
    // INT_MAX.
    return {static_cast<int>(m_core->scrollX()), static_cast<int>(std::min<int64_t>(m_core->scrollY(), INT_MAX))};
}

// --- effects, scrolling ---

void CHexWnd::apply(HexEffects fx)
{
    if (fx.modified)
        editorHost().markModified();
    // Ranges are set before positions, because a scroll bar clips any value to the range it has at
    // that moment.
    if (fx.scrollSizes)
        updateScrollSizes();
    if (fx.scrolled || fx.scrollToBottom || fx.scrollSizes)
        syncBarsFromCore();
    if (fx.repaintAll) {
        viewport()->update();
    } else {
        int64_t pitch = m_core->cellSize.cy;
        for (auto [a, b] : fx.repaintCells) {
            int64_t top = (a / m_core->cellsPerLine) * pitch - m_core->scrollY();
            int64_t bottom = (b / m_core->cellsPerLine + 1) * pitch - m_core->scrollY();
            if (bottom < 0 || top > viewport()->height())
                continue;
            top = std::max<int64_t>(0, top);
            bottom = std::min<int64_t>(viewport()->height(), bottom);
            viewport()->update(QRect(0, static_cast<int>(top), viewport()->width(), static_cast<int>(bottom - top)));
        }
    }
    if (fx.caretMoved) {
        m_caretOn = true;
        viewport()->update();
    }
    if ((fx.headerRepaint || fx.repaintAll) && m_header)
        m_header->update();
    for (const SumRequest& s : fx.sums)
        (s.crc ? editorHost().showCrc32 : editorHost().showCheckSum)(s.caption, s.from, s.to, m_core->dataExch());
    // These run at once and may enter apply() again with new effects; fx is this call's own copy,
    // so the loop isn't disturbed.
    for (int id : fx.selfCommands)
        runCommand(id);
    // Queued, so that the host acts only after the current event handler has returned. Qt drops
    // the call if this editor is destroyed first.
    for (int id : fx.sendCommands)
        QMetaObject::invokeMethod(this, [id] { editorHost().sendCommand(id); }, Qt::QueuedConnection);
}

void CHexWnd::updateScrollSizes()
{
    // Changing a range can move a bar's value, which lands in scrollContentsBy(); the flag keeps
    // that from overwriting the core's scroll position.
    m_syncing = true;
    const HexEditorCore& c = *m_core;
    int clientH = viewport()->height();
    int64_t total = c.totalHeight();
    // Scroll bars count in int. 200,000,000 lines of 20 pixels make 4,000,000,000, above INT_MAX,
    // so the vertical bar then counts lines instead of pixels. With 20 lines visible its maximum
    // is 199,999,980. syncBarsFromCore() and scrollContentsBy() must convert by the same
    // m_lineMode.
    m_lineMode = total > INT_MAX;
    QScrollBar* v = verticalScrollBar();
    if (m_lineMode) {
        int64_t visible = std::max<int64_t>(1, clientH / c.cellSize.cy);
        v->setRange(0, static_cast<int>(std::max<int64_t>(0, c.totalLines() - visible)));
        v->setPageStep(static_cast<int>(visible));
        v->setSingleStep(1);
    } else {
        v->setRange(0, static_cast<int>(c.maxScrollY()));
        v->setPageStep(std::max(1, clientH - c.charSize.cy));
        v->setSingleStep(std::max(1, c.charSize.cy));
    }
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, static_cast<int>(std::max<int64_t>(0, c.lineWidth() - viewport()->width())));
    h->setPageStep(std::max(1, c.cellSize.cx));
    h->setSingleStep(std::max(1, c.cellSize.cx));
    m_syncing = false;
}

void CHexWnd::syncBarsFromCore()
{
    m_syncing = true;
    int64_t y = m_core->scrollY();
    // In line mode the pixel position is divided by the line pitch: 4000 pixels at a pitch of 20
    // set the bar to 200. A position partway into a line is rounded down on the bar only; the core
    // keeps it.
    verticalScrollBar()->setValue(static_cast<int>(m_lineMode ? y / m_core->cellSize.cy : y));
    horizontalScrollBar()->setValue(static_cast<int>(m_core->scrollX()));
    m_syncing = false;
}

void CHexWnd::scrollContentsBy(int, int)
{
    // Reads the absolute bar values rather than the deltas, which would be in lines or pixels
    // depending on the mode. The header is repainted only when the horizontal position has really
    // changed.
    if (m_syncing)
        return;
    int64_t v = verticalScrollBar()->value();
    int64_t oldX = m_core->scrollX();
    m_core->setScrollPos(horizontalScrollBar()->value(), m_lineMode ? v * m_core->cellSize.cy : v);
    viewport()->update();
    if (oldX != m_core->scrollX() && m_header)
        m_header->update();
}

void CHexWnd::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_core->computeLayout();
    m_core->setClientSize(viewport()->width(), viewport()->height());
    updateScrollSizes();
    syncBarsFromCore();
}

void CHexWnd::refresh(int64_t addr)
{
    // Widgets may be touched only on their own thread, so a call from elsewhere is queued through
    // the application object. The QPointer makes the queued call do nothing if the editor has gone
    // by then.
    if (QThread::currentThread() != thread()) {
        QPointer<CHexWnd> self(this);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, addr] { if (self) self->refresh(addr); }, Qt::QueuedConnection);
        return;
    }
    m_core->setClientSize(viewport()->width(), viewport()->height());
    m_core->refresh(addr);
    apply(m_core->takeEffects());
}

void CHexWnd::setFrozen(bool frozen)
{
    // The flag is shared by all editors. While it is set, paintEvent() draws only the background
    // and key presses are dropped, so the change from frozen to not frozen has to redraw each
    // editor. The set is read when the queued call runs, not now, so editors destroyed in between
    // are no longer in it.
    bool was = HexEditorCore::frozen();
    HexEditorCore::setFrozenFlag(frozen);
    if (was && !frozen) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                for (CHexWnd* w : liveEditors())
                    w->refresh(-1);
            },
            Qt::QueuedConnection);
    }
}

void CHexWnd::selectRange(int64_t startAddress, int64_t endAddress, bool afterLoad)
{
    m_core->selectRange(startAddress, endAddress, afterLoad);
    apply(m_core->takeEffects());
}

void CHexWnd::focusFirstCell()
{
    m_core->focusFirstCell();
    setFocus();
    apply(m_core->takeEffects());
}

// --- painting ---

QRect CHexWnd::caretRect() const
{
    const HexEditorCore& c = *m_core;
    HexPoint p = c.caretPoint();
    int64_t x = p.x - c.scrollX();
    // The caret is a line two pixels high near the foot of the character. With a cell top of 40, a
    // character height of 18, a bar of 2 and a scroll of 20 it lies at 36.
    int64_t y = p.y + c.charSize.cy - c.barHeight - c.scrollY();
    // A caret far above or below the view gives an empty rectangle, which also keeps the casts to
    // int in range.
    if (y < -10 || y > INT_MAX / 2)
        return {};
    return QRect(static_cast<int>(x), static_cast<int>(y), c.charSize.cx, 2);
}

void CHexWnd::paintEvent(QPaintEvent* event)
{
    ++m_paintCount;
    QPainter p(viewport());
    const HexEditorCore& c = *m_core;
    const CStyles* styles = c.getStyles();
    QRect clip = event->rect();
    // The viewport is marked opaque, so Qt clears nothing itself. The whole clip has to be filled
    // here, before the frozen test, or old pixels would remain.
    p.fillRect(clip, styleBack(styles, STYLE_DATA));
    if (HexEditorCore::frozen())
        return;
    p.setFont(m_font);
    QFontMetrics fm(m_font);
    int ascent = fm.ascent();
    int64_t sx = c.scrollX(), sy = c.scrollY();
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the exclusive
    // end. Adding the scroll position turns viewport rows into content rows.
    auto [first, last] = c.visibleLines(clip.top() + sy, clip.bottom() + 1 + sy);
    int textHeight = c.cellSize.cy - c.barHeight;
    // A run fills its text area and, if it has one, the bar below it in the same background
    // colour. A run without text but with a bar draws just the bar.
    auto drawRun = [&](const HexRun& run, int64_t lineY) {
        int x = static_cast<int>(run.x - sx);
        int y = static_cast<int>(lineY - sy);
        QColor back = styleBack(styles, run.style);
        if (!run.text.empty()) {
            p.fillRect(QRect(x, y, run.width, textHeight), back);
            p.setPen(styleText(styles, run.style));
            p.drawText(x, y + ascent, QString::fromStdString(cp1251ToUtf8(run.text)));
        }
        if (run.bar)
            p.fillRect(QRect(x, y + textHeight, run.width, c.barHeight), back);
    };
    for (int64_t n = first; n < last; ++n) {
        HexLine line = m_core->renderLine(n);
        if (line.address.text.empty())
            continue;
        drawRun(line.address, line.y);
        for (const HexRun& run : line.runs)
            drawRun(run, line.y);
    }
    // Painted last, since the runs' backgrounds would cover it.
    if (hasFocus() && m_caretOn)
        p.fillRect(caretRect(), styleText(styles, STYLE_DATA));
}

// --- keys ---

bool CHexWnd::isEditorShortcut(const QKeyEvent& event) const
{
    // True means that the key belongs to the editor even if the window has a shortcut on it. With
    // Alt only keys in the core's table count; that table ends with a row whose command is 0.
    // Ctrl+Insert, Shift+Insert, Ctrl with F, L, P or S, and function keys without Ctrl are left
    // to the window.
    KeyInput k = toKeyInput(event);
    if (k.alt) {
        for (const AltKeyRow* r = m_core->getAltKeyTable(); r->command; ++r)
            if (static_cast<int>(r->vk) == k.vk)
                return true;
        return false;
    }
    if (k.ctrl && (k.vk == VK_INSERT || k.vk == 'F' || k.vk == 'L' || k.vk == 'P' || k.vk == 'S'))
        return false;
    if (!k.ctrl && k.shift && k.vk == VK_INSERT)
        return false;
    if (!k.ctrl && k.vk >= VK_F1 && k.vk <= VK_F24)
        return false;
    return true;
}

bool CHexWnd::event(QEvent* event)
{
    // Qt sends this before it tries a shortcut. Accepting it makes the key arrive as an ordinary
    // key press; ignoring it lets the shortcut fire.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEditorShortcut(*key)) {
            event->accept();
            return true;
        }
        event->ignore();
        return false;
    }
    return QAbstractScrollArea::event(event);
}

// Refusing the focus change makes Tab and Shift+Tab reach keyPressEvent() like other keys.
bool CHexWnd::focusNextPrevChild(bool) { return false; }

void CHexWnd::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (HexEditorCore::frozen())
        return;
    KeyInput k = toKeyInput(*event);
    m_core->setClientSize(viewport()->width(), viewport()->height());
    if (k.alt) {
        // An Alt key the core doesn't know is handed on to the parent widget, undoing the accept
        // above.
        if (!m_core->onAltKey(k.vk))
            event->ignore();
    } else if (k.vk == VK_APPS) {
        // No apply() is needed on this path, because the chosen command applies its own effects.
        showContextMenu(viewport()->mapToGlobal(QPoint(5, 5)));
        return;
    } else {
        m_core->keyDown(k);
    }
    apply(m_core->takeEffects());
}

void CHexWnd::keyReleaseEvent(QKeyEvent* event)
{
    m_core->keyUp(toKeyInput(*event).vk);
    event->accept();
}

// --- mouse ---

void CHexWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QPoint pos = event->position().toPoint();
    // Kept because the scroll timer replays it every 100 ms while the button is down, so the core
    // goes on getting ticks when the mouse is held still and sends no move events.
    m_lastMouse = {pos.x(), pos.y(), (event->modifiers() & Qt::ShiftModifier) != 0, true};
    m_core->setClientSize(viewport()->width(), viewport()->height());
    m_core->mousePress(m_lastMouse);
    setFocus(Qt::MouseFocusReason);
    m_scrollTimer.start();
    apply(m_core->takeEffects());
}

void CHexWnd::mouseMoveEvent(QMouseEvent* event)
{
    QPoint pos = event->position().toPoint();
    m_lastMouse = {pos.x(), pos.y(), (event->modifiers() & Qt::ShiftModifier) != 0,
                   (event->buttons() & Qt::LeftButton) != 0};
    m_core->mouseMove(m_lastMouse);
    apply(m_core->takeEffects());
}

void CHexWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_core->mouseRelease();
    m_scrollTimer.stop();
}

void CHexWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPoint pos = event->position().toPoint();
    m_core->mouseDoubleClick({pos.x(), pos.y()});
    apply(m_core->takeEffects());
}

void CHexWnd::onScrollTimer()
{
    m_core->timerTick(m_lastMouse);
    apply(m_core->takeEffects());
}

void CHexWnd::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_caretOn = true;
    if (m_blinkTimer.interval() > 0)
        m_blinkTimer.start();
    viewport()->update(caretRect());
    editorHost().setActiveEditor(this);
}

void CHexWnd::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The blink state no longer matters without focus: paintEvent() checks hasFocus() before
    // drawing the caret, and the update below wipes it.
    m_blinkTimer.stop();
    viewport()->update(caretRect());
}

// --- menus ---

void CHexWnd::buildMenu(QMenu& menu, const CPtrMenu& model)
{
    for (const CPtrMenuItem& item : model.items) {
        if (item.separator) {
            menu.addSeparator();
        } else if (item.popup) {
            QMenu* sub = menu.addMenu(QString::fromStdString(item.text));
            buildMenu(*sub, *item.popup);
        } else {
            QAction* a = menu.addAction(QString::fromStdString(item.text));
            // The command id travels as the action's data. Separators and submenu entries carry
            // none, so callers test isValid() before running a command. An item can be checked
            // only if the model already has it checked.
            a->setData(item.id);
            a->setCheckable(item.checked);
            a->setChecked(item.checked);
            a->setEnabled(item.enabled);
        }
    }
}

void CHexWnd::appendMainMenu(QMenu& menu, int slotKind)
{
    CPtrMenu model;
    if (slotKind == 2)
        appendToolsMenu(*m_core, model);
    else if (slotKind == 3)
        appendFormatMenu(*m_core, model);
    else if (slotKind == 4)
        appendBlockMenu(*m_core, model, true);
    // Remembers what the menu held before, so that only the added actions are connected. Filling
    // the same menu twice would otherwise run the older commands twice per click. Submenus reached
    // from a new entry are wholly new, hence the false in the recursion.
    const QList<QAction*> before = menu.actions();
    buildMenu(menu, model);
    QPointer<CHexWnd> self(this);
    std::function<void(QMenu&, bool)> connectNew = [&](QMenu& m, bool onlyNew) {
        for (QAction* a : m.actions()) {
            if (onlyNew && before.contains(a))
                continue;
            if (QMenu* sub = a->menu())
                connectNew(*sub, false);
            else if (a->data().isValid())
                connect(a, &QAction::triggered, this, [self, id = a->data().toInt()] {
                    if (self)
                        self->runCommand(id);
                });
        }
    };
    connectNew(menu, true);
}

void CHexWnd::showContextMenu(const QPoint& globalPos)
{
    std::unique_ptr<CPtrMenu> model = m_core->buildContextMenu(isClipboardBlock());
    QMenu menu(this);
    menu.setObjectName("hexContextMenu");
    buildMenu(menu, *model);
    editorHost().setPopupHelp(true);
    // exec() blocks until the menu closes and returns the chosen action, or null if there was
    // none, so nothing has to be connected to the actions here. Popup help is on just for that
    // time.
    QAction* chosen = menu.exec(globalPos);
    editorHost().setPopupHelp(false);
    if (chosen && chosen->data().isValid())
        runCommand(chosen->data().toInt());
}

void CHexWnd::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        showContextMenu(viewport()->mapToGlobal(QPoint(5, 5)));
        return;
    }
    // A right click at or left of the data origin opens the go to dialog at the click instead of
    // the menu.
    if (event->pos().x() <= m_core->dataOrigin.x) {
        QPoint at = event->globalPos();
        OnGoto(&at);
        return;
    }
    showContextMenu(event->globalPos());
}

// --- commands ---

void CHexWnd::runCommand(int id)
{
    // The editor gets the first chance at an id; what it doesn't handle goes to the host.
    if (!onCommand(id))
        editorHost().sendCommand(id);
}

bool CHexWnd::onCommand(int id)
{
    HexEditorCore& c = *m_core;
    switch (id) {
    // These change the radix or the cell width, so the host is told the new format once the core
    // has taken the command.
    case ID_BYTE: case ID_SHORT: case ID_LONG: case ID_OCTAL: case ID_DEC: case ID_HEX:
        c.setClientSize(viewport()->width(), viewport()->height());
        c.coreCommand(id);
        apply(c.takeEffects());
        publishFormat();
        return true;
    case ID_INVERSE_ADDRESSES: case ID_INVERSE_DATA: case ID_INVERSE_LINE: case ID_INVERT_BLOCK:
    case ID_BUFFER_SUM: case ID_BUFFER_CRC: case ID_BLOCK_SUM: case ID_BLOCK_CRC:
    case ID_PERSISTENT_BLOCK: case ID_NO_MOUSE_SEL:
        c.coreCommand(id);
        apply(c.takeEffects());
        return true;
    case ID_FILL_TO_END: case ID_FILL_LINE_TO_END: case ID_FILL_BLOCK:
        OnFill(id);
        return true;
    case ID_SELECT_BLOCK:
        OnSelectBlock(nullptr);
        return true;
    case ID_COPY:
        copyBlock();
        return true;
    case ID_PASTE:
        pasteBlock();
        return true;
    case ID_BLOCK_READ: postBlockOperation(BlockOp::Read); return true;
    case ID_BLOCK_COMPARE: postBlockOperation(BlockOp::Compare); return true;
    case ID_BLOCK_PROGRAM: postBlockOperation(BlockOp::Program); return true;
    case ID_BLOCK_DATA_FIT: postBlockOperation(BlockOp::DataFit); return true;
    case ID_BLOCK_LOAD:
    case ID_BLOCK_SAVE: {
        // Without a range no file operation starts, but the id still counts as handled and isn't
        // passed to the host.
        auto r = c.blockFileRange(editorHost().loadSaveRecord());
        if (r)
            (id == ID_BLOCK_LOAD ? editorHost().loadBlockFile : editorHost().saveBlockFile)(*r);
        return true;
    }
    case ID_FILE_PRINT_PREVIEW:
        print(true);
        return true;
    default:
        return false;
    }
}

void CHexWnd::documentCommand(int id)
{
    HexEditorCore& c = *m_core;
    c.setClientSize(viewport()->width(), viewport()->height());
    // Cases that open a dialog or print return directly, as those methods deal with their own
    // effects. The ones that break share the apply() at the end.
    switch (id) {
    case ID_FIND: OnFind(); return;
    case ID_FIND_NEXT: c.findNext(); break;
    case ID_GOTO: OnGoto(nullptr); return;
    case ID_BLOCK_DIALOG: OnSelectBlock(nullptr); return;
    case ID_DOC_FILL_LINE: OnFill(ID_FILL_LINE_TO_END); return;
    case ID_DOC_INVERSE_DATA: case ID_DOC_INVERSE_LINE: case ID_DOC_INVERSE_ADDRESSES: case ID_DOC_BUFFER_SUM:
    case ID_INIT_BUFFER:
        c.coreCommand(id);
        break;
    case ID_CYCLE_WIDTH: case ID_CYCLE_RADIX:
        c.coreCommand(id);
        apply(c.takeEffects());
        publishFormat();
        return;
    case ID_FILE_PRINT: print(false); return;
    case ID_FILE_PRINT_PREVIEW: print(true); return;
    default:
        return;
    }
    apply(c.takeEffects());
}

CommandState CHexWnd::queryBlockCommand(int id) const
{
    // The clipboard is looked at for the paste command alone; the && skips it for other ids.
    return m_core->queryBlockCommand(id, (id == ID_PASTE) && isClipboardBlock());
}

void CHexWnd::OnGoto(const QPoint* screenPos)
{
    // Without a given point the dialog opens at the caret. If the caret is out of range its
    // rectangle is empty, and the dialog opens at the viewport's top left corner.
    QPoint at = screenPos ? *screenPos : viewport()->mapToGlobal(caretRect().topLeft());
    CGotoDlg dlg(&at, this, this);
    if (RunModal(dlg) != 1)
        return;
    m_core->setClientSize(viewport()->width(), viewport()->height());
    m_core->gotoAddress(dlg.getResult());
    apply(m_core->takeEffects());
}

void CHexWnd::OnSelectBlock(const QPoint* screenPos)
{
    QPoint at = screenPos ? *screenPos : viewport()->mapToGlobal(caretRect().topLeft());
    CStartEndBlockDlg dlg(&at, this, this);
    if (RunModal(dlg) != 1)
        return;
    auto [start, end] = dlg.getRange();
    m_core->selectRange(start, end, false);
    apply(m_core->takeEffects());
}

void CHexWnd::OnFind()
{
    CFindDlg dlg(this, this);
    if (RunModal(dlg) != 1)
        return;
    m_core->findPattern(0, dlg.getPattern());
    apply(m_core->takeEffects());
}

void CHexWnd::OnFill(int id)
{
    // Without a block there is nothing to fill, so the user isn't asked for a value.
    if (id == ID_FILL_BLOCK && !m_core->hasBlock())
        return;
    CFillData dlg(this, this);
    if (RunModal(dlg) != 1)
        return;
    std::optional<uint32_t> value = dlg.getValue();
    // Tests for a missing value, not for zero: 0 is a valid fill value.
    if (!value)
        return;
    m_core->setClientSize(viewport()->width(), viewport()->height());
    if (id == ID_FILL_TO_END)
        m_core->fillToEnd(*value);
    else if (id == ID_FILL_LINE_TO_END)
        m_core->fillLineToEnd(*value);
    else
        m_core->fillBlock(*value);
    apply(m_core->takeEffects());
}

// --- clipboard ---

bool CHexWnd::isClipboardBlock()
{
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    // The format name alone isn't enough; the content has to be recognised as a payload as well.
    return data && data->hasFormat(kClipboardMime) && isClipboardPayload(data->data(kClipboardMime).toStdString());
}

int CHexWnd::copyBlock()
{
    auto r = m_core->blockBytes();
    QClipboard* cb = QGuiApplication::clipboard();
    if (!r || !cb)
        return -1;
    auto* data = new QMimeData;
    // The private format carries the file name, not the bytes of the block, which saveRange()
    // writes to that file below. The text form goes along for programs that don't know the format.
    // The clipboard takes ownership of data, so it isn't deleted here.
    data->setData(kClipboardMime, QByteArray(getClipboardFileName(), 13));
    data->setText(QString::fromLatin1(m_core->clipboardText(r->first, r->last)));
    cb->setMimeData(data);
    int rc = m_core->saveRange(getClipboardFileName(), r->first, r->last);
    editorHost().clipboardFileWritten(QDir::current().absoluteFilePath(getClipboardFileName()).toStdString());
    apply(m_core->takeEffects());
    return rc;
}

int CHexWnd::pasteBlock()
{
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    if (!data || !data->hasFormat(kClipboardMime))
        return -1;
    m_core->setClientSize(viewport()->width(), viewport()->height());
    // The core resolves the payload and does the paste; its code is returned, while -1 above means
    // that the clipboard had nothing in this format.
    int rc = m_core->pasteFromPayload(data->data(kClipboardMime).toStdString());
    apply(m_core->takeEffects());
    return rc;
}

// --- device block operations ---

void CHexWnd::postBlockOperation(BlockOp kind)
{
    std::lock_guard lock(g_blockEditorLock);
    auto r = m_core->blockBufferRange();
    if (!r)
        return;
    g_blockEditor = this;
    QPointer<CHexWnd> self(this);
    // Range and memory kind are copied now, because the posted operation runs later, when the
    // block may have changed or the editor may be gone.
    auto first = static_cast<uint32_t>(r->first);
    auto last = static_cast<uint32_t>(r->last);
    bool m = isEeprom();
    editorHost().postOperation([self, kind, first, last, m] {
        // The range is passed on with an exclusive end: a block from 0x100 to 0x1FF becomes 0x100
        // and 0x200. Read and Compare are followed by a repaint, queued to the application's
        // thread and skipped if the editor no longer exists.
        editorHost().blockOperation(kind, first, last + 1, m);
        if (kind == BlockOp::Read || kind == BlockOp::Compare)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self] { if (self) self->refresh(-1); }, Qt::QueuedConnection);
    });
}
