/*
 * Runs a gang of programmers from one window. A scan process reports serial numbers over pipe 0,
 * up to eight of them become rows, and each row can start a zel process whose messages are matched
 * to the row by pipe index. The listener thread delivers messages and drain markers as queued
 * signals, so the handlers run on the dialog's thread. A process's end and its last messages
 * arrive by separate ways, so the end is judged only at the pipe's marker. A generation number per
 * pipe tells a row's current run from a stopped one.
 */
#include "server/kestr_dlg.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/atomic_file.h"
#include "common/strings.h"
#include "platform/runtime_dir.h"
#include "server/gang_row.h"
#include "server/instance.h"
#include "server/pipe_listener.h"
#include "server/server_trace.h"
#include "server/status_edit.h"

namespace {

// Height under the rows: an 8 pixel gap, the 25 pixel Exit button and 8 more pixels below it, as
// layoutDialog places them.
constexpr int kExitStrip = 41;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool isEndOfProcess(const std::vector<std::string>& words)
{
    // The words of "nvsbl:End process", for example. The size test comes first, so a shorter
    // message is not indexed past its end.
    return words.size() >= 3 && words[0] == "nvsbl" && startsWith(words[1], "End") && words[2] == "process";
}

} // namespace

CKestrServerDlg::CKestrServerDlg(const QString& programDir, ScriptTable scripts, QWidget* parent)
    : QDialog(parent), m_programDir(programDir), m_scripts(std::move(scripts))
{
    setWindowTitle(QStringLiteral("kestrServer"));
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));

    m_boldFont = font();
    m_boldFont.setFamily(QStringLiteral("Ms sans serif"));
    m_boldFont.setStyleHint(QFont::SansSerif);
    m_boldFont.setPixelSize(17);
    m_boldFont.setWeight(QFont::Bold);

    m_exit = new QPushButton(QStringLiteral("Exit"), this);
    connect(m_exit, &QPushButton::clicked, this, [this] { done(kExitId); });

    // The window manager's menu cannot be extended, so About lives in the context menu.
    auto* about = new QAction(QStringLiteral("&About kestrServer..."), this);
    about->setData(kAboutId);
    connect(about, &QAction::triggered, this, &CKestrServerDlg::showAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, this, &CKestrServerDlg::openTrace);

    layoutDialog();
}

CKestrServerDlg::~CKestrServerDlg()
{
    // The listener thread goes first: nothing is posted to a dialog being destroyed.
    if (m_listener)
        m_listener->stop();
    finishServer();
}

CGangRow* CKestrServerDlg::row(int k) const
{
    return k >= 0 && k < rowCount() ? m_rows[static_cast<std::size_t>(k)] : nullptr;
}

QString CKestrServerDlg::iniPath() const
{
    return m_programDir + QStringLiteral("/kestrServ.ini");
}

QString CKestrServerDlg::zelPath() const
{
    return m_programDir + QStringLiteral("/zel");
}

bool CKestrServerDlg::start(std::string* error, bool* inUse)
{
    // The pipes must stand before the scan starts, because its findings come in on pipe 0. A scan
    // that cannot be launched is no failure here: the dialog then opens without rows.
    if (!startListener(error, inUse))
        return false;
    startScan();
    return true;
}

bool CKestrServerDlg::startListener(std::string* error, bool* inUse)
{
    if (inUse)
        *inUse = false;
    DirResult dir = pipeDir();
    if (!dir.ok()) {
        serverTrace().printf("pipe directory: %s\n", dir.error.c_str());
        if (error)
            *error = dir.error;
        return false;
    }
    auto* listener = new CPipeListener(this);
    if (!listener->create(dir.path, error, inUse) || !listener->start()) {
        delete listener;
        return false;
    }
    // Queued, because the listener emits from its own thread. Both signals go through one event
    // queue, so a drained marker is handled after the messages emitted before it.
    connect(listener, &CPipeListener::messageReceived, this, &CKestrServerDlg::handlePipeMessage,
            Qt::QueuedConnection);
    connect(listener, &CPipeListener::drained, this, &CKestrServerDlg::handleDrained, Qt::QueuedConnection);
    m_listener = listener;
    return true;
}

void CKestrServerDlg::startScan()
{
    m_scanProcess = new QProcess(this);
    connect(m_scanProcess, &QProcess::finished, this, [this] { scanFinished(); });
    if (!startInstance(*m_scanProcess, zelPath(), {QStringLiteral("/i"), QStringLiteral("/z"), QStringLiteral("0")},
                       m_programDir)) {
        // No scan will ever end: show what is known, which is nothing.
        delete m_scanProcess;
        // Cleared before scanFinished, which would otherwise use the deleted process;
        // handleDrained also takes a null here as the sign that the scan is over.
        m_scanProcess = nullptr;
        scanFinished();
    }
}

void CKestrServerDlg::scanFinished()
{
    if (m_scanProcess) {
        serverTrace().printf("scan ended (%d)\n", m_scanProcess->exitCode());
        m_scanProcess->deleteLater();
        m_scanProcess = nullptr;
    }
    if (m_rowsBuilt)
        return;
    // Its last lines may still be queued on pipe 0: the rows are built at the marker.
    if (m_listener)
        m_listener->drain(0, false);
    else
        buildRows();
}

void CKestrServerDlg::handlePipeMessage(int pipe, quint32 generation, const QByteArray& text)
{
    if (pipe < 0 || pipe >= kMaxRows)
        return;
    const std::string message = text.toStdString();
    if (generation != m_gen[static_cast<std::size_t>(pipe)]) {
        serverTrace().printf("late message %d %s\n", pipe, message.c_str());
        return;
    }
    const strlist words(message, ": \t", true);
    if (!m_rowsBuilt) {
        handleScanMessage(words);
        return;
    }
    CGangRow* r = row(pipe);
    // A row that does not run has nobody talking to it: whatever comes is stale.
    if (!r || !r->running())
        return;
    if (isEndOfProcess(words)) {
        forgetProcess(r);
        r->resetProcess();
        updateCounter("End process");
        return;
    }
    // Splits at the first colon only: "err:Bad file: x" gives tag "err" and body "Bad file: x".
    // Without a colon the whole message is the tag.
    std::size_t colon = message.find(':');
    std::string tag = message.substr(0, colon);
    std::string body = colon == std::string::npos ? std::string() : message.substr(colon + 1);
    r->showStatus(tag, body);
    if (tag == "err")
        m_tones.play({{400, 100}, {300, 100}, {200, 100}});
}

void CKestrServerDlg::handleScanMessage(const std::vector<std::string>& words)
{
    if (words.size() >= 3 && words[0] == "log" && words[1] == "Scan" && words[2] == "end") {
        buildRows();
        return;
    }
    unsigned serial = 0;
    // For example, "log:COM3 SN:1234" splits into log, COM3, SN and 1234, and enters serial 1234
    // with port COM3. A serial seen again keeps its first port.
    if (words.size() >= 4 && words[0] == "log" && (startsWith(words[1], "COM") || startsWith(words[1], "USB")) &&
        words[2] == "SN" && parseSerial(words[3], serial)) {
        auto [it, added] = m_scan.emplace(serial, words[1]);
        if (!added)
            serverTrace().printf("SN:%u found on %s and %s, one row\n", serial, it->second.c_str(), words[1].c_str());
    }
}

void CKestrServerDlg::buildRows()
{
    if (m_rowsBuilt)
        return;
    // Set first and never cleared: the "Scan end" message and the drain marker can both lead here,
    // but the rows may be built only once.
    m_rowsBuilt = true;
    int widestLabel = 0;
    int counted = 0;
    // All rows share one label column, so the widest label must be known before the first row is
    // made. Entries beyond kMaxRows get no row and do not count.
    for (const auto& [serial, port] : m_scan)
        if (counted++ < kMaxRows)
            widestLabel = std::max(widestLabel, CGangRow::labelTextWidth(m_boldFont, CGangRow::labelText(port, serial)));
    const int labelColumn = CGangRow::labelColumnFor(widestLabel);
    m_rowWidth = CGangRow::widthFor(labelColumn);
    for (const auto& [serial, port] : m_scan) {
        if (rowCount() == kMaxRows) {
            serverTrace().printf("no row for %s/SN:%u: %d rows at most\n", port.c_str(), serial, kMaxRows);
            continue;
        }
        auto* r = new CGangRow(rowCount(), port, serial, m_boldFont, labelColumn, this);
        const std::string& script = m_scripts[serial];  // adds an empty entry when missing
        if (!script.empty())
            r->setScript(script);
        // Connected after the preset script is in, so setting it cannot call back here.
        connect(r, &CGangRow::startStopClicked, this, [this](int k) {
            CGangRow* clicked = row(k);
            if (clicked && clicked->running())
                stopRow(k);
            else
                startRow(k);
        });
        connect(r, &CGangRow::scriptChanged, this, [this](int k) {
            if (CGangRow* changed = row(k))
                m_scripts[changed->serial()] = changed->getScript();
        });
        m_rows.push_back(r);
        r->show();
    }
    if (m_scan.empty()) {
        m_noConnections = new QLabel(QStringLiteral("No connections"), this);
        m_noConnections->setFont(m_boldFont);
        m_noConnections->setGeometry(QRect(10, 10, 200 - 10, 30 - 10));
        m_noConnections->show();
    }
    layoutDialog();
}

void CKestrServerDlg::layoutDialog()
{
    // An empty dialog is still one row high. At the initial width of 515 the button spans 430 to
    // 505, which leaves 10 pixels to the right edge.
    const int height = CGangRow::kHeight * std::max(1, rowCount());
    m_exit->setGeometry(m_rowWidth - 85, height + 8, 75, 25);
    setFixedSize(m_rowWidth, height + kExitStrip);
}

void CKestrServerDlg::updateCounter(const char* event)
{
    // Counted afresh from the rows rather than stepped up and down, so an extra call does no harm.
    // Call it after each change to a row's process, because done() relies on the count.
    int running = 0;
    for (const CGangRow* r : m_rows)
        running += r->running() ? 1 : 0;
    m_cntProcesses = running;
    m_exit->setEnabled(running == 0);
    serverTrace().printf("%s m_cntProcesses=%d\n", event, m_cntProcesses);
}

void CKestrServerDlg::startRow(int k)
{
    CGangRow* r = row(k);
    if (!r || r->running() || r->getScript().empty())
        return;
    auto* process = new QProcess(this);
    // The number after /z is the row's index, which is also the pipe its messages are matched to:
    // row 2 on COM4 gives /z 2 /p COM4 /s and the script.
    const QStringList args = {QStringLiteral("/z"), QString::number(k), QStringLiteral("/p"),
                              QString::fromStdString(r->port()), QStringLiteral("/s"),
                              QString::fromStdString(r->getScript())};
    if (!startInstance(*process, zelPath(), args, m_programDir)) {
        delete process;
        serverTrace().printf("zel start error on row %d\n", k);
        r->setStatus(kStatusRed, kColorWhite, QStringLiteral("zel start error"), "err");
        return;
    }
    connect(process, &QProcess::finished, this, [this, k, process](int exitCode, QProcess::ExitStatus status) {
        rowFinished(k, process, exitCode, status);
    });
    r->setProcess(process);
    updateCounter("MSG_START_PROCESS");
}

void CKestrServerDlg::stopRow(int k)
{
    CGangRow* r = row(k);
    if (!r || !r->running())
        return;
    QProcess* process = r->process();
    // Cut first, or the end forced by stopProcess could also reach rowFinished and be treated as
    // an unexpected one.
    disconnect(process, nullptr, this, nullptr);
    r->stopProcess(kStopGraceMs);
    delete process;
    // Whatever the killed run left queued is read now and dropped by its old generation.
    if (m_listener)
        m_listener->drain(k, true);
    // The listener tags what the drain reads with the old number, say 4, and moves to 5
    // afterwards. Moving to 5 here at once makes handlePipeMessage drop the 4s, including those
    // already in the event queue, even if the row is started again right away.
    ++m_gen[static_cast<std::size_t>(k)];
    r->resetProcess();
    r->setStatus(kStatusGrey, kColorBlack, QString(), std::string());
    updateCounter("MSG_STOP_PROCESS");
}

void CKestrServerDlg::rowFinished(int k, QProcess* process, int exitCode, QProcess::ExitStatus status)
{
    CGangRow* r = row(k);
    if (!r || r->process() != process)
        return;
    // A crash has no usable exit code, so -1 stands for it. The row keeps its process until
    // handleDrained takes it off.
    r->markEnded(status == QProcess::CrashExit ? -1 : exitCode);
    serverTrace().printf("row %d: zel ended (%d)\n", k, r->exitCode());
    // Its last messages may still be queued; the verdict waits for the marker.
    if (m_listener)
        m_listener->drain(k, false);
    else
        handleDrained(k, m_gen[static_cast<std::size_t>(k)]);
}

void CKestrServerDlg::handleDrained(int pipe, quint32 generation)
{
    if (pipe < 0 || pipe >= kMaxRows || generation != m_gen[static_cast<std::size_t>(pipe)])
        return;
    if (!m_rowsBuilt) {
        // Reached when the scan ended without its closing message or never started. With
        // m_scanProcess null no more output is expected, so whatever was found gets its rows.
        if (pipe == 0 && !m_scanProcess) {
            serverTrace().printf("scan ended without \"Scan end\"\n");
            buildRows();
        }
        return;
    }
    CGangRow* r = row(pipe);
    // A run that announced its own end was taken off the row by handlePipeMessage before this
    // marker, so only a run that ended unannounced turns red here.
    if (!r || !r->running() || !r->ended())
        return;
    const int code = r->exitCode();
    QProcess* process = r->process();
    disconnect(process, nullptr, this, nullptr);
    // Without a listener, rowFinished calls this from inside the process's finished signal, where
    // a plain delete would destroy the sender.
    process->deleteLater();
    r->resetProcess();
    r->setStatus(kStatusRed, kColorWhite, QString::asprintf("Process ended (%d)", code), "err");
    updateCounter("Process ended");
}

void CKestrServerDlg::forgetProcess(CGangRow* r)
{
    QProcess* process = r->process();
    if (!process)
        return;
    disconnect(process, nullptr, this, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // The process has announced its end but still runs. Keeping it here frees the row for a new
    // start and lets finishServer stop it if it is still there at the end.
    m_detached.push_back(process);
    connect(process, &QProcess::finished, this, [this, process] {
        std::erase(m_detached, process);
        process->deleteLater();
    });
}

void CKestrServerDlg::done(int result)
{
    // Only rows count: a running scan or a detached process does not hold the dialog open, as
    // finishServer stops both.
    if (m_cntProcesses > 0)
        return;
    if (!m_finished) {
        if (!m_scan.empty())
            writeIni();
        finishServer();
    }
    QDialog::done(result);
}

void CKestrServerDlg::writeIni()
{
    // Only the rows on screen are refreshed; scripts of serials in the table that the scan did not
    // find are written back as they were.
    for (const CGangRow* r : m_rows)
        m_scripts[r->serial()] = r->getScript();
    const std::string path = iniPath().toStdString();
    const std::string text = formatScriptTable(m_scripts);
    AtomicFileWriter writer;
    FILE* out = writer.open(path);
    // A short write counts as a failure, so commit is reached only with the whole text written.
    bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    int err = errno;
    if (ok && !writer.commit()) {
        ok = false;
        err = errno;
    }
    if (!ok)
        serverTrace().printf("kestrServ.ini not written: %s: %s\n", path.c_str(), std::strerror(err));
}

// Terminates and reaps every instance still running, the scan included.
void CKestrServerDlg::finishServer()
{
    if (m_finished)
        return;
    m_finished = true;
    for (CGangRow* r : m_rows) {
        if (QProcess* process = r->process()) {
            disconnect(process, nullptr, this, nullptr);
            r->stopProcess(kStopGraceMs);
            r->resetProcess();
            delete process;
        }
    }
    // Moved out of the member first: the finished handlers erase from m_detached, which must not
    // change under the loop.
    std::vector<QProcess*> others = std::move(m_detached);
    m_detached.clear();
    if (m_scanProcess)
        others.push_back(std::exchange(m_scanProcess, nullptr));
    for (QProcess* process : others) {
        disconnect(process, nullptr, this, nullptr);
        stopInstance(*process, kStopGraceMs);
        delete process;
    }
    if (!m_rows.empty())
        updateCounter("exit");
}

void CKestrServerDlg::showAbout()
{
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("About kestrServer"));
    box.setIconPixmap(windowIcon().pixmap(32, 32));
    box.setText(QStringLiteral("kestrServer Version 1.0"));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void CKestrServerDlg::openTrace()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(serverTrace().getPath())));
}
