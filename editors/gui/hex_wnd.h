#pragma once
// The buffer editor window: paints what HexEditorCore computes, turns Qt
// input into its KeyInput and MouseInput and carries out the effects.

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QTimer>

#include <memory>

#include "editors/hex_core.h"
#include "editors/gui/editor_host.h"

class QKeyEvent;
class QMenu;
class QPainter;
class QPrinter;

// QKeyEvent to the editor's key: VK codes of a US keyboard, the Russian
// layout turned back into the keys' codes.
KeyInput toKeyInput(const QKeyEvent& event);

// The printed pages' metrics and plan.
struct PrintLayout {
    PrintPlan plan;
    int lineHeight = 0;
    int ascent = 0;
    int left = 0;
    int width = 0;
    QFont font;
};

class CHexWnd : public QAbstractScrollArea {
    Q_OBJECT
public:
    CHexWnd(IDataExch* exch, CStyles* styles, QWidget* parent = nullptr,
            std::unique_ptr<HexEditorCore> core = nullptr);
    ~CHexWnd() override;

    HexEditorCore& core() { return *m_core; }
    const HexEditorCore& core() const { return *m_core; }
    bool isEeprom() const { return m_core->isEeprom(); }

    // The dispatcher's editor stop: true when the editor ran the id.
    virtual bool onCommand(int id);
    // The document's forwarded commands (find, go to, cycles, print, ...).
    void documentCommand(int id);
    CommandState queryBlockCommand(int id) const;
    // The editor's part of the main menu: 2 the Tools popup, 3 the Format
    // popup, 4 the Block menu's items; their commands run as the context
    // menu's do.
    void appendMainMenu(QMenu& menu, int slotKind);
    // Runs the id here or passes it on (the editor's own routing).
    void runCommand(int id);

    // -1: the caret's address.  Safe from any thread.
    void refresh(int64_t addr = -1);
    void selectRange(int64_t startAddress, int64_t endAddress, bool afterLoad);
    void focusFirstCell();
    void setHeader(QWidget* header) { m_header = header; }

    void OnGoto(const QPoint* screenPos);
    void OnSelectBlock(const QPoint* screenPos);
    void OnFind();
    void OnFill(int id);
    int copyBlock();
    int pasteBlock();
    void postBlockOperation(BlockOp kind);
    void print(bool preview);

    // Printing into a printer: the layout for the printer, then the pages.
    PrintLayout printLayout(QPrinter& printer, bool selection);
    void paintPrintPage(QPainter& painter, const PrintLayout& layout, int page);
    PrintLayout printDocument(QPrinter& printer, bool selection);

    void showContextMenu(const QPoint& globalPos);
    void publishFormat();

    static bool isClipboardBlock();
    // The editors' frozen flag; clearing it refreshes every editor.
    static void setFrozen(bool frozen);

    // Paint events of the viewport (tests and the benchmark).
    int paintCount() const { return m_paintCount; }
    bool scrollTimerActive() const { return m_scrollTimer.isActive(); }
    // The x of the content shown at the viewport's left, and the y.
    QPoint scrollOffset() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void apply(HexEffects fx);
    void updateScrollSizes();
    void syncBarsFromCore();
    QRect caretRect() const;
    void onScrollTimer();
    bool isEditorShortcut(const QKeyEvent& event) const;
    void buildMenu(QMenu& menu, const CPtrMenu& model);

    std::unique_ptr<HexEditorCore> m_core;
    std::unique_ptr<ITextMeasurer> m_measurer;
    QFont m_font;
    QPointer<QWidget> m_header;
    QTimer m_scrollTimer;
    QTimer m_blinkTimer;
    bool m_caretOn = true;
    bool m_lineMode = false;  // the vertical bar counts lines
    bool m_syncing = false;
    MouseInput m_lastMouse;
    int m_paintCount = 0;
};
