#pragma once
// CExeDialog: the "Script" window.  It runs its script file when it opens
// and shows the script's echo lines and operation results while the script
// runs.  It closes only once its run has ended, so that nothing else uses
// the programmer while the script thread still does: OK (result 1) and the
// close box (result 2) stop the script and wait for its end.  Its English
// texts are translated once, by its base.

#include "ui/lng_dialogs.h"

#include <cstdint>
#include <string>

#include "script/script_output.h"

class CScript;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class CExeDialog : public CLngEdgeDlg, public IScriptOutput {
    Q_OBJECT
public:
    enum : int { kDialogId = 210, kOutputId = 136, kOkId = 1 };

    // Becomes the script output window until destroyed.
    CExeDialog(QWidget* parent, const std::string& path, CScript* runner = nullptr);
    ~CExeDialog() override;

    // Appends the line and a line end.
    void appendTextLine(const std::string& line);
    // UM_TEXT_LINE and UM_RESULT_LINE append their line (scriptOutputLine);
    // other codes do nothing.  Answers 0.
    intptr_t onMessage(unsigned code, uintptr_t wParam, intptr_t lParam) override;

    QPlainTextEdit* output() const { return m_output; }
    QPushButton* okButton() const { return m_ok; }
    // The window has asked to close and waits for its run to end.
    bool isClosing() const { return m_closeRequested; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void requestClose(int result);
    bool runEnded() const;
    void pollRun();

    CScript& m_runner;
    std::string m_path;
    QPlainTextEdit* m_output = nullptr;
    QPushButton* m_ok = nullptr;
    QTimer* m_poll = nullptr;
    bool m_started = false;
    std::uint64_t m_ticket = 0;  // the run of this window's script
    bool m_closeRequested = false;
    bool m_closing = false;
    int m_closeResult = 2;
};
