#pragma once
// A gang of simulated programmers for the gang server's dialog: a program
// directory with the real zel (tests/e2e/progdir.sh), private config,
// runtime and pipe directories, a 32 KB data file with the script that
// programs and compares it, and progsim processes on ptys (COMn) or USB
// stand-in sockets.  The environment the dialog's zel instances inherit is
// set for the rig's lifetime.

#include <QProcess>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

class CKestrServerDlg;

// CLOCK_MONOTONIC in seconds: the clock of progsim's --log-time.
double monotonicSeconds();

// Runs the event loop until pred holds or timeoutMs passed; pred's last value.
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs);
// Runs the event loop for ms.
void pumpFor(int ms);

struct GangSim {
    unsigned serial = 0;
    std::string comName;  // "COM3"; empty on the USB stand-in
    std::string link;     // pty symlink or .usb socket
    std::string log;      // --log, with --log-time
    std::string dumpDir;  // --dump-dir
    std::unique_ptr<QProcess> process;

    // Monotonic times and texts of the log lines (without the time).
    std::vector<std::pair<double, std::string>> logLines() const;
};

class GangRig {
public:
    static constexpr int kDataSize = 32768;
    static constexpr const char* kScript = "prog.js";
    static constexpr const char* kDumpFile = "EPROM27.main.bin";  // the generator's module of 27C256

    // buildDir holds app/zel and tests/harness/zel_stubhost; progsim is the
    // simulator's executable.
    GangRig(std::string buildDir, std::string sourceDir, std::string progsim);
    ~GangRig();
    GangRig(const GangRig&) = delete;
    GangRig& operator=(const GangRig&) = delete;

    // The directories, the program directory, the settings (program without
    // asking: gang instances answer every question with no), the data file
    // and the script.  False with error when a step failed.
    bool prepare(std::string* error);

    // Starts a simulator of model 401 with the program directory's manifest,
    // on comName's pty, or on the USB stand-in when comName is empty; extra
    // arguments follow.  Waits for its link.  Call exportPorts afterwards.
    GangSim* addSim(unsigned serial, const std::string& comName, const std::vector<std::string>& extra,
                    std::string* error);
    // ZEL_COM_PORTS for the COM simulators added so far.
    void exportPorts();

    // SIGUSR1: the simulator writes its dump directory; true once the dump of
    // the programmed module equals the data file (within timeoutMs).
    bool dumpEqualsData(GangSim& sim, int timeoutMs);

    // The simulators' monitor version (firmware at it needs no monitor upload).
    std::string monitorVersion() const;
    // The generator's 27C256 entry of the manifest as a progsim profile with
    // busyUs per write; the path of the JSON file written.
    std::string writeBusyProfile(int busyUs, std::string* error) const;

    // kestrServ.ini: every serial with the script, then the extra lines.
    void writeIni(const std::vector<unsigned>& serials, const std::string& extraLines) const;

    // SIGTERM to every simulator, and wait.
    void stopSims();

    const std::string& programDir() const { return m_prog; }
    const std::string& workDir() const { return m_work.path(); }
    const std::string& data() const { return m_data; }
    std::vector<std::unique_ptr<GangSim>>& sims() { return m_sims; }

private:
    void setEnv(const char* name, const std::string& value);

    std::string m_build;
    std::string m_source;
    std::string m_progsim;
    TempDir m_work;
    std::string m_prog;
    std::string m_usbDir;
    std::string m_data;
    std::vector<std::unique_ptr<GangSim>> m_sims;
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> m_savedEnv;  // name, old value or null
};

// The dialog started on the rig's program directory with its kestrServ.ini,
// the scan done.  Null with error when the pipes or the scan failed.
std::unique_ptr<CKestrServerDlg> startGangDialog(const GangRig& rig, int scanTimeoutMs, std::string* error);
