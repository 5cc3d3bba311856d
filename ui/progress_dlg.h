#pragma once
// CProgressDlg: the progress of a device operation, with two text lines, a
// percent, a bar and "Abort"; ThreadDlg: the base of dialogs that wait for
// the operation thread's result.

#include <QString>

#include "ui/lng_dialogs.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {
// "%d%%", and "100%" from 100 on.
QString percentText(int percent);
} // namespace ui

class CProgressDlg : public CEdgeDlg {
    Q_OBJECT
public:
    enum : int { IDD = 133, IDC_ABORT = 2, IDC_PERCENT = 1005, IDC_DEVICE = 1006, IDC_OPERATION = 1007,
                 IDC_BAR = 1004 };

    // noCancel: no Abort button, no close box, Escape and close() ignored.
    // The parent defaults to GetModalParent().
    explicit CProgressDlg(bool noCancel, QWidget* parent = nullptr);

    bool noCancel() const { return m_noCancel; }

public slots:
    void setPos(int percent);
    // The second line (the device).
    void setTitle(const QString& text);
    // The first line (the operation).
    void setCaption(const QString& text);
    // Abort, Escape and the close box: asks the operation to stop, result 2.
    void reject() override;

protected:
    void onInitDialog() override;

private:
    bool m_noCancel;
    QLabel* m_operation;
    QLabel* m_device;
    QLabel* m_percent;
    QProgressBar* m_bar;
    QPushButton* m_abort;
};

class ThreadDlg : public CLngEdgeDlg {
    Q_OBJECT
public:
    ThreadDlg(int templateId, QWidget* parent) : CLngEdgeDlg(templateId, parent) {}

    // The operation thread's result (UM_OPERATION_DONE); the base does nothing.
    virtual void onOperationDone(int result);
};
