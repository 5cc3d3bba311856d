#pragma once
// The start-up shared by the window tools that run the program on the
// offscreen platform against the simulator: a program directory with the
// fixture device library and the demo translation base, private runtime
// and pipe directories, COM7 and the USB stand-in pointed into it, and the
// simulator (model 401, serial 1234) listening on COM7.
// The including target defines ZEL_FIXTURE_LIB, ZEL_SOURCE_DIR and
// PROGSIM_EXE.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

class SimWindowRig {
public:
    // The directory is made from the template; empty gives the default
    // temporary place (sockets need a short path: sun_path holds 107 bytes).
    explicit SimWindowRig(const QString& dirTemplate = {})
        : m_work(dirTemplate.isEmpty() ? std::make_unique<QTemporaryDir>()
                                       : std::make_unique<QTemporaryDir>(dirTemplate))
    {
    }
    ~SimWindowRig() { stop(); }
    SimWindowRig(const SimWindowRig&) = delete;
    SimWindowRig& operator=(const SimWindowRig&) = delete;

    const QString& dir() const { return m_dir; }

    // Everything up to the simulator's COM7; false with a message on stderr.
    bool start()
    {
        if (!m_work->isValid())
            return fail("no temporary directory");
        m_dir = m_work->path();
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral(ZEL_FIXTURE_LIB "/."), m_dir}) != 0)
            return fail("the fixture library was not copied");
        QFile::copy(QStringLiteral(ZEL_SOURCE_DIR "/tests/fixtures/lng/demo.dat"), m_dir + QStringLiteral("/lng.dat"));
        const QString run = m_dir + QStringLiteral("/run");
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", run.toUtf8());
        qputenv("TAVIK_PIPE_DIR", run.toUtf8());
        qputenv("ZEL_COM_PORTS", ("COM7=" + m_dir + "/COM7").toUtf8());
        qputenv("ZEL_USB_BACKEND", ("sim:" + m_dir + "/usb").toUtf8());
        m_sim.start(QStringLiteral(PROGSIM_EXE),
                    {QStringLiteral("--com"), m_dir + QStringLiteral("/COM7"), QStringLiteral("--model"), QStringLiteral("401"),
                     QStringLiteral("--serial"), QStringLiteral("1234"), QStringLiteral("--manifest"),
                     m_dir + QStringLiteral("/manifest.json")});
        if (!m_sim.waitForStarted(10000))
            return fail("the simulator did not start");
        for (int i = 0; i < 1000 && !QFile::exists(m_dir + QStringLiteral("/COM7")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!QFile::exists(m_dir + QStringLiteral("/COM7")))
            return fail("the simulator made no COM7");
        return true;
    }

    // Ends the simulator and removes the directory; the tools end through
    // exitProcess, which runs no destructor.
    void stop()
    {
        if (m_sim.state() != QProcess::NotRunning) {
            m_sim.terminate();
            if (!m_sim.waitForFinished(2000)) {
                m_sim.kill();
                m_sim.waitForFinished(2000);
            }
        }
        m_work->remove();
    }

private:
    static bool fail(const char* what)
    {
        std::fprintf(stderr, "%s\n", what);
        return false;
    }

    std::unique_ptr<QTemporaryDir> m_work;
    QString m_dir;
    QProcess m_sim;
};
