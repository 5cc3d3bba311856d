#pragma once
// The header strips over the editors: a raised panel with the caret's
// address and the column captions, scrolled with the editor.

#include <QWidget>

#include <memory>

#include "editors/header_captions.h"

class CHexWnd;
class CInverseEdit;
class CPlmWnd;
class QPainter;

class CHeaderWnd : public QWidget {
    Q_OBJECT
public:
    explicit CHeaderWnd(QWidget* parent = nullptr);
    ~CHeaderWnd() override;

    void setEditor(CHexWnd* editor);
    CHexWnd* editor() const { return m_editor; }

    virtual int getHeight() const;
    // Draws the captions up to the last cell column; returns x after it.
    virtual int drawCaptions(QPainter& painter);
    virtual void drawExtra(QPainter& painter, int x);

    // The texts as painted, in the editor's unscrolled coordinates.
    std::vector<HeaderCaption> captions() const;

protected:
    virtual std::unique_ptr<HeaderModel> makeModel(const HexEditorCore& core, ITextMeasurer& m) const;
    void paintEvent(QPaintEvent* event) override;
    void drawTexts(QPainter& painter, const std::vector<HeaderCaption>& texts) const;
    int scrollX() const;

    CHexWnd* m_editor = nullptr;
    std::unique_ptr<ITextMeasurer> m_measurer;
    std::unique_ptr<HeaderModel> m_model;
};

class CJedecHeader : public CHeaderWnd {
    Q_OBJECT
public:
    using CHeaderWnd::CHeaderWnd;

protected:
    std::unique_ptr<HeaderModel> makeModel(const HexEditorCore& core, ITextMeasurer& m) const override;
};

class CPlmHeader : public CHeaderWnd {
    Q_OBJECT
public:
    explicit CPlmHeader(QWidget* parent = nullptr);

    CInverseEdit* polarity() const { return m_polarity; }
    // Places the polarity editor over the outputs, moved with the scroll.
    void placePolarity();

protected:
    std::unique_ptr<HeaderModel> makeModel(const HexEditorCore& core, ITextMeasurer& m) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CInverseEdit* m_polarity = nullptr;
};
