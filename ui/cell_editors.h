#pragma once
// The property grid's in-place editors: a line edit for free text, a spin
// field whose value an exchanger formats and steps, and the drop-down list of
// combo cells.  They report to the grid through CXEditorHost.

#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <string>

#include "ui/xlist_logic.h"

class QScrollBar;
class QToolButton;
class CXEditCtrl;
class CXComboList;

// Row and column of the cell an editor edits.
class CXCtrl {
public:
    CXCtrl(int row, int column) : row(row), column(column) {}
    virtual ~CXCtrl() = default;
    virtual QString getText() const = 0;

    int row;
    int column;
};

// Reads, writes, formats and steps a spin cell's value.  A value text may end
// in a unit after a blank; the unit stands in column 2.
class IXSpinExch {
public:
    virtual ~IXSpinExch() = default;
    virtual void applyText(int row, int column, const std::string& text) = 0;
    virtual void setFromText(int row, int column, const std::string& text, std::string& shown) = 0;
    virtual void getValueText(int row, int column, std::string& text) = 0;
    // Changes the value by delta steps and returns the value after the step.
    virtual int step(int row, int column, int delta) = 0;
};

// What the editors tell the grid.
class CXEditorHost {
public:
    virtual ~CXEditorHost() = default;
    virtual void editorFocused(CXCtrl* editor) = 0;             // gained the focus
    virtual void editLostFocus(CXEditCtrl* editor) = 0;         // an edit editor lost it
    virtual void navigationKey(int key, CXCtrl* editor) = 0;    // Return, Up or Down
    virtual void spinValueChanged(int row) = 0;                 // a spin value changed
    virtual void comboMoved(CXComboList* list) = 0;              // the drop-down selection moved
    virtual void comboTake(CXComboList* list) = 0;              // take its choice
    virtual void comboCancel(CXComboList* list) = 0;            // closed without a choice
};

class CXEditCtrl : public QLineEdit, public CXCtrl {
    Q_OBJECT
public:
    // allowed empty: any character.
    CXEditCtrl(int row, int column, const QString& text, const QString& allowed, CXEditorHost* host,
               QWidget* parent = nullptr);
    QString getText() const override { return text(); }
    // The focus-lost path is not run again for this editor (it is closing).
    void setClosing() { m_closing = true; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QString m_allowed;
    CXEditorHost* m_host;
    bool m_closing = false;
};

class CXSpinCtrl;

class CXSpinEditCtrl : public QLineEdit {
    Q_OBJECT
public:
    explicit CXSpinEditCtrl(CXSpinCtrl* spin);
    const QString& focusText() const { return m_focusText; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CXSpinCtrl* m_spin;
    QString m_focusText;
};

// The 13-pixel up/down column; each arrow repeats while held.
class CXESpinCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CXESpinCtrl(CXSpinCtrl* spin);
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

class CXSpinCtrl : public QWidget, public CXCtrl {
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 13;

    CXSpinCtrl(int row, int column, IXSpinExch* exchanger, CXEditorHost* host, QWidget* parent = nullptr);
    QString getText() const override;
    CXSpinEditCtrl* edit() const { return m_edit; }
    CXESpinCtrl* buttons() const { return m_buttons; }
    void setText(const QString& text);

    // The steps of the arrows and keys: exchanger, shown value, valueChanged.
    void stepBy(int delta);
    // Enter: apply the typed text, show the value, report it.
    void applyTyped();
    // The typed text through setFromText, without a report.
    void normalise();

    CXEditorHost* host() const { return m_host; }
    // The editor is closing: no more calls to the exchanger or the host.
    void detach()
    {
        m_exch = nullptr;
        m_host = nullptr;
    }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showValue();

    IXSpinExch* m_exch;
    CXEditorHost* m_host;
    CXSpinEditCtrl* m_edit;
    CXESpinCtrl* m_buttons;
};

class CXListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
};

// The drop-down of a combo cell, a popup window with its own key handling.
class CXComboList : public QFrame {
    Q_OBJECT
public:
    static constexpr int kBarWidth = 11;

    explicit CXComboList(CXEditorHost* host, QWidget* parent = nullptr);
    ~CXComboList() override;

    void setListFont(const QFont& font);
    void addString(const QString& text);
    int getCount() const;
    int findStringExact(const QString& text) const;
    void setCurSel(int index);
    int getCurSel() const;
    QString getText(int index) const;
    // 0 or above: up one item unless at the first; below 0: down one unless at the last.
    void moveSelection(int direction);
    // Focus to the list; on the first call the height is cut to whole items,
    // the bar laid out and the top item set to the selection - 1.
    void showList();
    // The popup closes without reporting (the grid ends it).
    void finish();

    CXListBox* listBox() const { return m_list; }
    QScrollBar* scrollBar() const { return m_bar; }
    int visibleItems() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();
    void syncBar();
    QStringList items() const;

    CXEditorHost* m_host;
    CXListBox* m_list;
    QScrollBar* m_bar;
    bool m_firstShow = true;
    bool m_finished = false;
};
