#pragma once
// The gang server's main dialog: the scan, one row per programmer, the zel
// instances and the status lines they send over their pipes.

#include <QByteArray>
#include <QDialog>
#include <QFont>
#include <QProcess>
#include <QString>

#include <array>
#include <string>
#include <vector>

#include "server/script_table.h"
#include "server/tone_player.h"

class QLabel;
class QPushButton;
class CGangRow;
class CPipeListener;

class CKestrServerDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 8;
    static constexpr int kStopGraceMs = 2000;
    static constexpr int kExitId = 1;
    static constexpr int kAboutId = 16;

    // programDir holds zel and kestrServ.ini; scripts is what the ini file preset.
    CKestrServerDlg(const QString& programDir, ScriptTable scripts, QWidget* parent = nullptr);
    ~CKestrServerDlg() override;

    // Creates the pipes, then starts the scan.  False when the pipes cannot be
    // created (another server, for one); the scan is then not started.
    bool start(std::string* error = nullptr, bool* inUse = nullptr);
    bool startListener(std::string* error = nullptr, bool* inUse = nullptr);
    void startScan();

    // A message of pipe index pipe, read in generation generation.
    void handlePipeMessage(int pipe, quint32 generation, const QByteArray& text);
    // Everything queued on pipe before the drain request has been handled.
    void handleDrained(int pipe, quint32 generation);

    void startRow(int k);
    void stopRow(int k);

    // Exit, the close box and Esc end the dialog only while no row runs.
    void done(int result) override;

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    CGangRow* row(int k) const;
    bool rowsBuilt() const { return m_rowsBuilt; }
    int runningCount() const { return m_cntProcesses; }
    QPushButton* exitButton() const { return m_exit; }
    QLabel* noConnectionsLabel() const { return m_noConnections; }
    const ScriptTable& scripts() const { return m_scripts; }
    const ScanTable& scanTable() const { return m_scan; }
    CPipeListener* listener() const { return m_listener; }
    quint32 generation(int pipe) const { return m_gen[static_cast<std::size_t>(pipe)]; }
    const QFont& boldFont() const { return m_boldFont; }
    QString iniPath() const;
    QString zelPath() const;

private:
    void handleScanMessage(const std::vector<std::string>& words);
    void buildRows();
    void layoutDialog();
    void updateCounter(const char* event);
    void rowFinished(int k, QProcess* process, int exitCode, QProcess::ExitStatus status);
    void scanFinished();
    void forgetProcess(CGangRow* row);
    void finishServer();
    void writeIni();
    void showAbout();
    void openTrace();

    QString m_programDir;
    ScriptTable m_scripts;
    ScanTable m_scan;
    std::vector<CGangRow*> m_rows;
    bool m_rowsBuilt = false;
    bool m_finished = false;
    int m_cntProcesses = 0;
    int m_rowWidth = 515;  // the rows' width, wider for long labels
    std::array<quint32, kMaxRows> m_gen {};

    CPipeListener* m_listener = nullptr;
    QProcess* m_scanProcess = nullptr;
    std::vector<QProcess*> m_detached;  // instances rows forgot that still end by themselves
    CTonePlayer m_tones;

    QFont m_boldFont;
    QPushButton* m_exit = nullptr;
    QLabel* m_noConnections = nullptr;
};
