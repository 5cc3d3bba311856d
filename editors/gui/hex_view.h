#pragma once
// A view holds an editor under its header strip.  The editor and header kind
// are chosen once, from the device class and UseJedecEditor, when the view
// is built; the subclasses attach their buffer and style set.

#include <QWidget>

#include "editors/editor_kind.h"

class CHeaderWnd;
class CHexWnd;
class CStyles;
class IDataExch;

class CHexView : public QWidget {
    Q_OBJECT
public:
    explicit CHexView(QWidget* parent = nullptr);
    ~CHexView() override;

    CHexWnd* editor() const { return m_editor; }
    CHeaderWnd* header() const { return m_header; }
    EditorKind kind() const { return m_kind; }

    // Attaches the buffer, builds the editor and the header, lays them out.
    void create();
    void recalcLayout();

    // 32843 clears the buffer; every other id goes on.
    bool onCommand(int id);
    // After a file load: the loaded display range, then the first cell.
    void onBufferLoaded(int64_t from, int64_t to);
    void onUpdate();

protected:
    virtual void attachBuffer() {}
    virtual void createHeader();
    void resizeEvent(QResizeEvent* event) override;

    IDataExch* m_exch = nullptr;
    CStyles* m_styles = nullptr;

private:
    EditorKind m_kind;
    CHexWnd* m_editor = nullptr;
    CHeaderWnd* m_header = nullptr;
    bool m_created = false;
};

class CMainHexView : public CHexView {
    Q_OBJECT
public:
    using CHexView::CHexView;

protected:
    void attachBuffer() override;
};

class CEepromHexView : public CHexView {
    Q_OBJECT
public:
    using CHexView::CHexView;

protected:
    void attachBuffer() override;
};

class CJedecView : public CHexView {
    Q_OBJECT
public:
    using CHexView::CHexView;

protected:
    void attachBuffer() override;
};

enum class HexViewKind { Main, Eeprom, Jedec };

// Builds and creates the view of a kind.
CHexView* createHexView(HexViewKind kind, QWidget* parent = nullptr);
