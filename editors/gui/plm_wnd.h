/*
 * Ties two widgets to one table: CPlmWnd edits its lines and CInverseEdit its polarity word. They
 * reach each other through plain pointers set after construction, CPlmWnd by way of the header,
 * and share the exchange owned by the PLM core.
 */
#pragma once
// The PLM table editor window over PlmEditorCore, and the polarity word's
// editor that sits in its header.

#include <QWidget>

#include "editors/gui/hex_wnd.h"
#include "editors/plm_core.h"

class CPlmHeader;

class CPlmWnd : public CHexWnd {
    Q_OBJECT
public:
    using CPlmDataExchange = PlmDataExchange;

    CPlmWnd(IDataExch* exch, CStyles* styles, QWidget* parent = nullptr);

    // The constructor installs a PlmEditorCore, which makes this cast valid.
    PlmEditorCore& plmCore() { return static_cast<PlmEditorCore&>(core()); }
    CPlmDataExchange& ownExch() { return plmCore().ownExch(); }
    void setPlmHeader(CPlmHeader* header) { m_plmHeader = header; }

    bool onCommand(int id) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Not owned; while it is null, polarity requests are dropped.
    CPlmHeader* m_plmHeader = nullptr;
};

class CInverseEdit : public QWidget {
    Q_OBJECT
public:
    explicit CInverseEdit(QWidget* parent = nullptr);

    void setEditor(CPlmWnd* editor);
    std::string text() const { return m_core.text(); }
    int position() const { return m_core.position; }
    void setPosition(int position);
    int letterWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QFont letterFont() const;

    // Not owned; while it is null, the focus stays here.
    CPlmWnd* m_editor = nullptr;
    PolarityEditCore m_core;
};
