/*
 * Sets up a temporary program directory with simulated programmers and starts the gang server
 * dialog on it. GangRig::prepare comes first, since it creates the directories, data, script and
 * environment that the other steps use; addSim then starts one process per device, exportPorts
 * publishes the COM links, and writeIni writes the table that startGangDialog reads. The random
 * bytes in m_data tie the ends together: they go out as the hex file to be programmed and are
 * later compared with a simulator's dump. Waits on the dialog keep Qt events running, while waits
 * on files only sleep. The destructor stops the simulators and restores the environment.
 */
#include "tests/e2e/gang_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <signal.h>
#include <sys/stat.h>

#include "server/kestr_dlg.h"
#include "server/script_table.h"

namespace fs = std::filesystem;

// CLOCK_MONOTONIC does not jump when the system time is set, so the difference of two results is a
// duration; a single value has no meaning as a time of day.
double monotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The dialog lives in this thread, so its events are handled between the checks; a plain sleep
// would stop it. After the time limit the condition is asked once more, so one that came true in
// the last round still counts. A slow event handler can stretch the wait beyond timeoutMs.
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition itself ends the wait; the limit lies a second later only so that it does not
    // cut in first. For 200 ms the limit is 1200.
    pumpUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

// Reads the log anew on each call and returns pairs of time and text. A log that cannot be opened
// gives an empty list.
std::vector<std::pair<double, std::string>> GangSim::logLines() const
{
    std::vector<std::pair<double, std::string>> lines;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const auto blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        char* end = nullptr;
        const double t = std::strtod(line.c_str(), &end);
        // The number must reach exactly to the first blank: "12.5 open" is kept as 12.5 and
        // "open", while "12.5s open" is skipped.
        if (end != line.c_str() + blank)
            continue;
        lines.emplace_back(t, line.substr(blank + 1));
    }
    return lines;
}

namespace {

// Sleeps without handling Qt events, so it suits files made by other processes, not anything the
// dialog has to do. It counts its sleeps instead of reading a clock, so the real wait can be
// somewhat longer.
bool waitForPath(const std::string& path, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (fs::exists(path))
            return true;
        QThread::msleep(10);
    }
    return fs::exists(path);
}

// Writes data records of up to 16 bytes and the end record. The address field has four digits and
// there are no extended address records, so the data must fit in 64 KB. The two bytes 01 02 at
// address 0 become ":020000000102FB": the sum is 2 + 1 + 2 = 5, and 0x100 - 5 = FB.
std::string intelHex(const std::string& bytes)
{
    std::string text;
    char line[64];
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        const std::size_t n = std::min<std::size_t>(16, bytes.size() - at);
        unsigned sum = static_cast<unsigned>(n) + ((at >> 8) & 0xFF) + (at & 0xFF);
        int len = std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(n), static_cast<unsigned>(at));
        text.append(line, static_cast<std::size_t>(len));
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned b = static_cast<unsigned char>(bytes[at + i]);
            sum += b;
            len = std::snprintf(line, sizeof line, "%02X", b);
            text.append(line, static_cast<std::size_t>(len));
        }
        // The outer mask matters when the low byte of the sum is 0: 0x100 would otherwise print as
        // three digits.
        len = std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text.append(line, static_cast<std::size_t>(len));
    }
    return text + ":00000001FF\n";
}

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// A manifest that is missing or cannot be parsed gives an empty object, so callers see missing
// values instead of an error.
QJsonObject manifestLibrary(const std::string& progDir)
{
    QFile file(QString::fromStdString(progDir + "/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("qm401.mlb")).toObject();
}

} // namespace

GangRig::GangRig(std::string buildDir, std::string sourceDir, std::string progsim)
    : m_build(std::move(buildDir)), m_source(std::move(sourceDir)), m_progsim(std::move(progsim))
{
}

GangRig::~GangRig()
{
    stopSims();
    // Goes backwards because a name set twice was saved twice: the oldest value, the one from
    // before the rig, must be written last. A null pointer means the variable did not exist and is
    // removed.
    for (auto it = m_savedEnv.rbegin(); it != m_savedEnv.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

void GangRig::setEnv(const char* name, const std::string& value)
{
    const char* old = std::getenv(name);
    // The old value is copied before setenv runs, since the pointer from getenv may not be valid
    // afterwards.
    m_savedEnv.emplace_back(name, old ? std::make_unique<std::string>(old) : nullptr);
    ::setenv(name, value.c_str(), 1);
}

bool GangRig::prepare(std::string* error)
{
    const std::string& work = m_work.path();
    m_prog = work + "/prog";
    m_usbDir = work + "/usb";
    const std::string runDir = work + "/run";
    const std::string cfgDir = work + "/cfg";
    std::error_code ec;
    // The program directory is not in this list; its path is handed to progdir.sh. The run
    // directory gets mode 0700 afterwards because XDG_RUNTIME_DIR has to belong to its user alone.
    for (const std::string& d : {m_usbDir, runDir, cfgDir + "/Ardo Ltd."})
        fs::create_directories(d, ec);
    ::chmod(runDir.c_str(), 0700);

    QProcess progdir;
    // With both channels merged, the error text below also contains what the script wrote to
    // stderr.
    progdir.setProcessChannelMode(QProcess::MergedChannels);
    progdir.start(QStringLiteral("bash"), {QString::fromStdString(m_source + "/tests/e2e/progdir.sh"),
                                           QString::fromStdString(m_prog), QString::fromStdString(m_build)});
    if (!progdir.waitForFinished(120000) || progdir.exitStatus() != QProcess::NormalExit || progdir.exitCode() != 0) {
        *error = "progdir.sh failed: " + progdir.readAll().toStdString();
        return false;
    }

    // Gang instances answer questions with no: programming must not ask.
    if (!writeText(cfgDir + "/Ardo Ltd./Tavik Quillon.ini", "[General]\nRegVersion=1\noptPrgConf=0\n")) {
        *error = "cannot write the settings";
        return false;
    }

    // The seed is fixed and the standard defines the sequence of mt19937, so each run programs the
    // same bytes.
    std::mt19937 rng(0x6A4E);
    m_data.resize(kDataSize);
    for (char& c : m_data)
        c = static_cast<char>(rng());
    const std::string script = "with (tavik) {\n"
                               "    chip = \"27C256\";\n"
                               "    isMain = true;\n"
                               "    load(\"data.hex\", 0x0, -1, 0x0, true);\n"
                               "    program(-1, -1);\n"
                               "    compare(-1, -1);\n"
                               "}\n";
    if (!writeText(m_prog + "/data.hex", intelHex(m_data)) || !writeText(m_prog + "/" + kScript, script)) {
        *error = "cannot write the data file or the script";
        return false;
    }

    // The environment is changed last, so progdir.sh still ran with the caller's and a failure
    // above leaves it untouched.
    setEnv("XDG_CONFIG_HOME", cfgDir);
    setEnv("XDG_RUNTIME_DIR", runDir);
    setEnv("TAVIK_PIPE_DIR", runDir);
    setEnv("ZEL_USB_BACKEND", "sim:" + m_usbDir);
    setEnv("ZEL_COM_PORTS", "");
    return true;
}

// An empty comName means a USB device: serial 77 gets the link 77.usb in the USB directory, while
// a COM device gets a link with its port name in the work directory. The rig owns the simulator
// and the caller only borrows the pointer. On failure the result is null, and the process ends
// with its QProcess.
GangSim* GangRig::addSim(unsigned serial, const std::string& comName, const std::vector<std::string>& extra,
                         std::string* error)
{
    auto sim = std::make_unique<GangSim>();
    sim->serial = serial;
    sim->comName = comName;
    const std::string base = m_work.path() + "/sim" + std::to_string(serial);
    sim->link = comName.empty() ? m_usbDir + "/" + std::to_string(serial) + ".usb" : m_work.path() + "/" + comName;
    sim->log = base + ".log";
    sim->dumpDir = base + ".dump";

    QStringList args = {comName.empty() ? QStringLiteral("--usb") : QStringLiteral("--com"),
                        QString::fromStdString(sim->link),
                        QStringLiteral("--model"),
                        QStringLiteral("401"),
                        QStringLiteral("--serial"),
                        QString::number(serial),
                        QStringLiteral("--manifest"),
                        QString::fromStdString(m_prog + "/manifest.json"),
                        QStringLiteral("--dump-dir"),
                        QString::fromStdString(sim->dumpDir),
                        QStringLiteral("--log"),
                        QString::fromStdString(sim->log),
                        QStringLiteral("--log-time")};
    for (const std::string& a : extra)
        args << QString::fromStdString(a);
    sim->process = std::make_unique<QProcess>();
    sim->process->setStandardOutputFile(QString::fromStdString(base + ".out"));
    sim->process->setStandardErrorFile(QString::fromStdString(base + ".out"), QIODevice::Append);
    sim->process->start(QString::fromStdString(m_progsim), args);
    // A started process is not enough: only when the link exists can something connect to it.
    if (!sim->process->waitForStarted(60000) || !waitForPath(sim->link, 60000)) {
        std::ifstream out(base + ".out");
        std::stringstream text;
        text << out.rdbuf();
        *error = "simulator " + std::to_string(serial) + " did not start: " + text.str();
        return nullptr;
    }
    m_sims.push_back(std::move(sim));
    return m_sims.back().get();
}

// Call it after the last addSim, as it lists the simulators present at that moment, in the form
// "COM3=link;COM7=link". It can use plain setenv because prepare has already saved the caller's
// value through setEnv.
void GangRig::exportPorts()
{
    std::string ports;
    for (const auto& sim : m_sims)
        if (!sim->comName.empty())
            ports += (ports.empty() ? "" : ";") + sim->comName + "=" + sim->link;
    ::setenv("ZEL_COM_PORTS", ports.c_str(), 1);
}

bool GangRig::dumpEqualsData(GangSim& sim, int timeoutMs)
{
    const std::string path = sim.dumpDir + "/" + kDumpFile;
    std::error_code ec;
    // The old dump is removed before the signal asks for a new one, so a match cannot come from an
    // earlier state.
    fs::remove(path, ec);
    ::kill(static_cast<pid_t>(sim.process->processId()), SIGUSR1);
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        // The content is compared in every round, not just once the file appears, because it may
        // still be half written. The data must match in length too.
        if (fs::exists(path) && readFileBytes(path) == m_data)
            return true;
        QThread::msleep(20);
    }
    return false;
}

std::string GangRig::monitorVersion() const
{
    return manifestLibrary(m_prog)
        .value(QStringLiteral("monitor"))
        .toObject()
        .value(QStringLiteral("version"))
        .toString()
        .toStdString();
}

std::string GangRig::writeBusyProfile(int busyUs, std::string* error) const
{
    QJsonObject device;
    // There is no break, so if the name occurs more than once the last device is taken.
    for (const QJsonValue& v : manifestLibrary(m_prog).value(QStringLiteral("devices")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("27C256"))
            device = v.toObject();
    if (device.isEmpty()) {
        *error = "27C256 is not in the manifest";
        return {};
    }
    // The manifest's profile of this device, with the busy time added; the
    // later profile of the same module and device wins.
    QJsonObject profile;
    profile.insert(QStringLiteral("id"), QStringLiteral("busy27C256"));
    profile.insert(QStringLiteral("device"), device.value(QStringLiteral("name")));
    profile.insert(QStringLiteral("module"), device.value(QStringLiteral("module")));
    profile.insert(QStringLiteral("class"), device.value(QStringLiteral("class")));
    profile.insert(QStringLiteral("size"), device.value(QStringLiteral("size")));
    profile.insert(QStringLiteral("width"), device.value(QStringLiteral("width")));
    // The manifest has the blank value as text, the profile needs a number: "00" gives 0, and
    // everything else, a missing value included, gives 255.
    profile.insert(QStringLiteral("blank"), device.value(QStringLiteral("blank")).toString() == "00" ? 0 : 0xFF);
    profile.insert(QStringLiteral("idents"), device.value(QStringLiteral("idents")));
    profile.insert(QStringLiteral("busyUs"), busyUs);
    // The name is fixed, so a second call replaces the profile of the first.
    const std::string path = m_work.path() + "/busy.json";
    if (!writeText(path, QJsonDocument(profile).toJson().toStdString())) {
        *error = "cannot write " + path;
        return {};
    }
    return path;
}

// Every serial number gets the same script. The extra lines are appended as they are and have to
// bring their own line ends.
void GangRig::writeIni(const std::vector<unsigned>& serials, const std::string& extraLines) const
{
    std::string text = "[Entries]\n";
    for (unsigned serial : serials)
        text += "entry=" + std::to_string(serial) + ";" + kScript + "\n";
    writeText(m_prog + "/kestrServ.ini", text + extraLines);
}

// All simulators are asked to end before any is waited for, so they shut down side by side. One
// that is still there after ten seconds is killed, and the last loop waits for those to be gone.
// The list is kept, so a second call finds stopped processes and does no harm.
void GangRig::stopSims()
{
    for (auto& sim : m_sims)
        if (sim->process && sim->process->state() != QProcess::NotRunning)
            sim->process->terminate();
    for (auto& sim : m_sims)
        if (sim->process && !sim->process->waitForFinished(10000))
            sim->process->kill();
    for (auto& sim : m_sims)
        if (sim->process)
            sim->process->waitForFinished(5000);
}

std::unique_ptr<CKestrServerDlg> startGangDialog(const GangRig& rig, int scanTimeoutMs, std::string* error)
{
    ScriptTable scripts;
    const int rc = readScriptTable(rig.programDir() + "/kestrServ.ini", scripts);
    // -2 is the one negative result that is let through; the dialog then starts with the table as
    // it was left.
    if (rc < 0 && rc != -2) {
        *error = "kestrServ.ini unreadable";
        return nullptr;
    }
    auto dlg = std::make_unique<CKestrServerDlg>(QString::fromStdString(rig.programDir()), std::move(scripts));
    // start fills in the error text itself. On this and the later failure the dialog is destroyed
    // on return.
    if (!dlg->start(error))
        return nullptr;
    dlg->show();
    // The scan can finish only while events are handled, hence the pumping wait; the caller gets a
    // dialog whose rows already exist.
    if (!pumpUntil([&] { return dlg->rowsBuilt(); }, scanTimeoutMs)) {
        *error = "the scan never ended";
        return nullptr;
    }
    return dlg;
}
