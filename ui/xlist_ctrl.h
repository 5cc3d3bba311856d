#pragma once
// The property grid: a report list whose cells are plain texts, drop-down
// choices, check boxes, edit fields or spin fields.  The grid draws every
// cell, keeps live editors on the selected row's value cells and reports
// every changed value with valueChanged.

#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/adv_list_ctrl.h"
#include "ui/cell_editors.h"
#include "ui/xlist_logic.h"

// The grid's private message numbers; other dialogs refer to them.
enum XListMessage : unsigned {
    XLM_COMBO_OPENING = 1225,
    XLM_COMBO_CANCEL = 1226,
    XLM_COMBO_TAKE = 1227,
    XLM_COMBO_MOVED = 1228,
    XLM_NAVIGATION_KEY = 1229,
    XLM_EDIT_LOST_FOCUS = 1230,
    XLM_SPIN_ENTER = 1231,
    XLM_VALUE_CHANGED = 1232,
    XLM_SPIN_NORMALISE = 1233,
    XLM_CAPTURE_ENDED = 1234,
    XLM_ACTIVATE_VALUE = 1235,
    XLM_CANCEL_EDIT = 1236,
    XLM_EDITOR_FOCUSED = 1237,
};

struct XCellData {
    int isSpin = 0;
    CXSpinCtrl* spinEditor = nullptr;
    IXSpinExch* spinExch = nullptr;  // the caller's
    int isEdit = 0;
    int hexOnly = 0;
    QString format;
    CXEditCtrl* editEditor = nullptr;
    int isCombo = 0;
    int comboPressed = 0;
    QStringList* values = nullptr;  // the caller's; must outlive the row
    int visibleRows = 2;
    int selection = 0;
    uint32_t textColour = 0;  // COLORREF
    uint32_t backColour = 0;  // COLORREF
    int checkState = -1;      // -1: no check cell
};
using RowCells = std::vector<XCellData>;

class CXListCtrl : public CNAdvListCtrl, public CXEditorHost {
    Q_OBJECT
public:
    enum : unsigned { kGridLines = 0x1, kFullRowSelect = 0x20 };

    explicit CXListCtrl(QWidget* parent = nullptr);
    ~CXListCtrl() override;

    // Appends a column (title, width in pixels).
    int insertColumn(int column, const QString& title, int width);
    // -1 for a negative row.
    int insertItem(int row, const QString& text);
    // -1 colours take the grid's window text or window colour.
    bool setItemText(int row, int column, std::optional<QString> text, int64_t textColour = -1,
                     int64_t backColour = -1);
    bool setCellText(int row, int column, const QString& text);
    QString cellText(int row, int column) const;
    void deleteAllItems();
    // The base's, with the editors of the row that becomes selected.
    int deleteSel();
    void destroyEditors();
    void selectRow(int row);
    RowCells* getRowCells(int row) const;
    bool isEditorFocused() const { return m_editorFocused; }

    bool setComboCell(int row, int column, bool enable, QStringList* choices, int visibleRows, int selection);
    bool setCheckCell(int row, int column, int checked, QStringList* texts);
    bool setEditCell(int row, int column, QStringList* values, bool hex, const QString& format);
    bool setSpinCell(int row, int column, IXSpinExch* exchanger);

    void setExtendedStyle(unsigned style);
    unsigned extendedStyle() const { return m_exStyle; }
    void setShowSelAlways(bool on) { m_showSelAlways = on; }
    bool showSelAlways() const { return m_showSelAlways; }

    // The open drop-down, or null.
    CXComboList* comboList() const { return m_combo; }
    // The cell's rectangle in viewport coordinates.
    QRect cellRect(int row, int column) const;
    const ui::SysColours& sysColours() const { return m_sys; }

    // Painting of one cell (the delegate's).
    void paintCell(QPainter& painter, const QRect& rect, int row, int column) const;

signals:
    // wParam: the row, or the choice's index when a choice is taken; cells
    // null when only the value of a spin or formatted edit changed.
    void valueChanged(int wParam, RowCells* cells);
    void comboSelection(int row, int column);
    void checkboxClicked(int row, int column);

public slots:
    // Enter from the dialog: open the value's drop-down or focus its editor.
    void activateValue();
    // Escape from the dialog: put back the text saved when editing began.
    void cancelEdit();

protected:
    void deleteItemData(quintptr data) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

    // CXEditorHost
    void editorFocused(CXCtrl* editor) override;
    void editLostFocus(CXEditCtrl* editor) override;
    void navigationKey(int key, CXCtrl* editor) override;
    void spinValueChanged(int row) override;
    void comboMoved(CXComboList* list) override;
    void comboTake(CXComboList* list) override;
    void comboCancel(CXComboList* list) override;

private:
    XCellData* cell(int row, int column) const;
    void onCurrentRowChanged(int current, int previous);
    void createEditors(int row);
    void closeEditors(int row);
    void dropEditors(int row);  // deletes them without taking their values
    void focusSwitch();
    void openDropDown(int row, int column);
    void closeDropDown();
    void toggleCheck(int row, int column);
    void nextChoice(int row, int column, int direction);
    void activateAsDoubleClick(int row);
    void updateCell(int row, int column);
    QWidget* valueEditor(int row) const;
    void readColours();

    ui::SysColours m_sys;
    unsigned m_exStyle = 0;
    bool m_showSelAlways = false;
    bool m_editorFocused = false;
    QString m_savedText;
    QPoint m_lastDown{-1, -1};
    QPointer<QWidget> m_currentEditor;
    QPointer<QWidget> m_focusAfterRelease;
    CXComboList* m_combo = nullptr;
    int m_comboRow = -1, m_comboColumn = -1;
    QString m_comboSavedText;
    int m_pressedRow = -1, m_pressedColumn = -1;
    ui::WheelSteps m_wheel;
    int m_editorRow = -1;
    int m_columnsInserted = 0;
    bool m_removingRows = false;  // no editors while rows go
};
