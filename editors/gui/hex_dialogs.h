#pragma once
// The editor's small dialogs: go to, find, block range and fill value.

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class CDigitEdit;
class CHexWnd;
class QLineEdit;

// Placed at a screen point (or not), translated on first show; ends with the
// toolkit's codes (OK 1, Cancel 2).
class CHexWndDlg : public QDialog {
    Q_OBJECT
public:
    CHexWndDlg(const QPoint* position, int templateId, CHexWnd* editor, QWidget* parent);

    void setVisible(bool visible) override;
    void done(int code) override;

public slots:
    void accept() override { done(1); }
    void reject() override { done(2); }

protected:
    // Before the texts are translated, once.
    virtual void onInitDialog() {}
    // The dialog's result fields, read when it ends.
    virtual void onDestroy() {}
    void keyPressEvent(QKeyEvent* event) override;

    CHexWnd* m_editor;
    int m_helpTopic = 0;
    bool m_enterAccepts = false;

private:
    std::optional<QPoint> m_position;
    bool m_initialised = false;
};

// A caption-less, buttonless frame that ends with Cancel on a click outside.
class CMiniDlg : public CHexWndDlg {
    Q_OBJECT
public:
    CMiniDlg(const QPoint* position, int templateId, CHexWnd* editor, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A mini dialog with one digit edit (136) in the editor's radix.
class CDigitDlg : public CMiniDlg {
    Q_OBJECT
public:
    CDigitDlg(const QPoint* position, int templateId, CHexWnd* editor, QWidget* parent, const char* label);
    CDigitEdit* edit() const { return m_edit; }

protected:
    CDigitEdit* m_edit;
};

class CFindDlg : public CDigitDlg {
    Q_OBJECT
public:
    CFindDlg(CHexWnd* editor, QWidget* parent);
    std::vector<uint8_t> getPattern() const;

protected:
    void onInitDialog() override;
    void onDestroy() override;
};

class CGotoDlg : public CDigitDlg {
    Q_OBJECT
public:
    CGotoDlg(const QPoint* position, CHexWnd* editor, QWidget* parent);
    int64_t getResult() const { return m_result; }

protected:
    void onDestroy() override;

private:
    int64_t m_result = 0;
};

class CStartEndBlockDlg : public CHexWndDlg {
    Q_OBJECT
public:
    CStartEndBlockDlg(const QPoint* position, CHexWnd* editor, QWidget* parent);
    std::pair<int64_t, int64_t> getRange() const { return {m_start, m_end}; }

protected:
    void onInitDialog() override;
    void onDestroy() override;

private:
    QLineEdit* m_from;
    QLineEdit* m_upto;
    int64_t m_start = -1;
    int64_t m_end = -1;
};

class CFillData : public CHexWndDlg {
    Q_OBJECT
public:
    CFillData(CHexWnd* editor, QWidget* parent);
    // None for an empty field or one without a number.
    std::optional<uint32_t> getValue() const { return m_value; }
    CDigitEdit* edit() const { return m_edit; }

protected:
    void onDestroy() override;

private:
    CDigitEdit* m_edit;
    std::optional<uint32_t> m_value;
};
