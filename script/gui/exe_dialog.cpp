/*
 * Starts a script when the window is first shown, appends its output lines to a read-only text box
 * and holds back closing until the run is over. The ticket from runFile ties the window to its own
 * run, which counts as ended once the runner's finishedRuns reaches that number. OK, reject and
 * the close box meet in requestClose, which either finishes the dialog or stops the runner and
 * lets a timer ask again.
 */
#include "script/gui/exe_dialog.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "script/script.h"

namespace {

constexpr int kPollMs = 20;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

CExeDialog::CExeDialog(QWidget* parent, const std::string& path, CScript* runner)
    : CLngEdgeDlg(kDialogId, parent), m_runner(runner ? *runner : CScript::instance()), m_path(path)
{
    setWindowTitle(QStringLiteral("Script"));

    m_output = new QPlainTextEdit(this);
    m_output->setReadOnly(true);
    m_output->setProperty("ctrlId", int(kOutputId));
    m_output->setLineWrapMode(QPlainTextEdit::NoWrap);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setProperty("ctrlId", int(kOkId));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &CExeDialog::accept);

    contentLayout()->addWidget(m_output, 1);
    buttonLayout()->addWidget(m_ok);
    resize(480, 320);

    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &CExeDialog::pollRun);

    setScriptOutputWindow(this, this);
}

CExeDialog::~CExeDialog()
{
    clearScriptOutputWindow(this);
}

void CExeDialog::appendTextLine(const std::string& line)
{
    // insertPlainText writes at the cursor, which a click may have moved into older text.
    m_output->moveCursor(QTextCursor::End);
    m_output->insertPlainText(fromUtf8(line) + QLatin1Char('\n'));
}

intptr_t CExeDialog::onMessage(unsigned code, uintptr_t wParam, intptr_t lParam)
{
    std::string line;
    if (scriptOutputLine(code, wParam, lParam, line))
        appendTextLine(line);
    return 0;
}

void CExeDialog::showEvent(QShowEvent* event)
{
    CLngEdgeDlg::showEvent(event);
    if (m_started)
        return;
    // A window hidden and shown again gets another show event, which must not run the script
    // twice.
    m_started = true;
    m_ticket = m_runner.runFile(m_path, 0, 0);
}

bool CExeDialog::runEnded() const
{
    return !m_started || m_runner.finishedRuns() >= m_ticket;
}

void CExeDialog::accept()
{
    requestClose(1);
}

void CExeDialog::reject()
{
    requestClose(2);
}

void CExeDialog::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        CLngEdgeDlg::closeEvent(event);
        return;
    }
    event->ignore();
    requestClose(2);
}

void CExeDialog::requestClose(int result)
{
    // The first request fixes the result: OK followed by the close box still ends with 1.
    if (!m_closeRequested) {
        m_closeRequested = true;
        m_closeResult = result;
        m_ok->setEnabled(false);
    }
    if (runEnded()) {
        m_poll->stop();
        m_closing = true;
        // Goes straight to done, as accept and reject would come back here.
        QDialog::done(m_closeResult);
        return;
    }
    m_runner.stop();
    if (!m_poll->isActive())
        m_poll->start();
}

void CExeDialog::pollRun()
{
    // Stopping again covers a run that had not begun at the first stop.
    requestClose(m_closeResult);
}
