// frame_shots: the main frame in window mode on the offscreen platform,
// started against the simulator (COM7, serial 1234) with a generated device
// library, the 27C256 selected and the log bar on; writes
// <build>/shots/frame.png.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <thread>

#include "app/app_state.h"
#include "app/main_frame.h"
#include "app/type_tool_bar.h"
#include "app/zel_app.h"
#include "common/settings_vars.h"
#include "platform/settings_backend.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    if (!work.isValid())
        return 2;
    const QString dir = work.path();
    // The program directory: device library and translation base.
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral(ZEL_FIXTURE_LIB "/."), dir}) != 0) {
        std::fprintf(stderr, "frame_shots: the fixture library was not copied\n");
        return 2;
    }
    QFile::copy(QStringLiteral(ZEL_SOURCE_DIR "/tests/fixtures/lng/demo.dat"), dir + QStringLiteral("/lng.dat"));
    QDir().mkpath(dir + QStringLiteral("/run"));
    QFile::setPermissions(dir + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (dir + QStringLiteral("/run")).toUtf8());
    qputenv("ZEL_COM_PORTS", ("COM7=" + dir + "/COM7").toUtf8());
    qputenv("ZEL_USB_BACKEND", ("sim:" + dir + "/usb").toUtf8());

    QProcess sim;
    sim.start(QStringLiteral(PROGSIM_EXE), {QStringLiteral("--com"), dir + QStringLiteral("/COM7"), QStringLiteral("--model"),
                                            QStringLiteral("401"), QStringLiteral("--serial"), QStringLiteral("1234"),
                                            QStringLiteral("--manifest"), dir + QStringLiteral("/manifest.json")});
    for (int i = 0; i < 200 && !QFile::exists(dir + QStringLiteral("/COM7")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    int code = 1;
    {
        ZelApp app(argc, argv);
        app.setProgramDir(dir.toStdString() + "/");
        auto store = std::make_unique<MemorySettingsBackend>();
        store->write("", "RegVersion", "1");
        store->write("", "linkPort", "COM7");
        store->write("", "linkUsbCom", "1");
        store->write("", "viewLogBar", "1");
        store->write("", "chipType", "27C256");
        store->write("COM7", "chipType", "27C256");
        app.setSettingsBackend(std::move(store));
        if (app.InitInstance()) {
            MainFrame* frame = app.frame();
            frame->resize(1000, 640);
            QTimer::singleShot(1500, [&] {
                // The area bar is shown even for a device without extra areas.
                if (frame->typeBar()->isHidden())
                    frame->onCommand(32887);
                frame->refreshPanes();
                const QString shots = QStringLiteral(ZEL_SHOTS_DIR);
                QDir().mkpath(shots);
                const QString file = shots + QStringLiteral("/frame.png");
                code = frame->grab().save(file) ? 0 : 1;
                std::printf("%s\n", qPrintable(file));
                QApplication::quit();
            });
            QApplication::exec();
        }
        app.destroyFrame();
    }
    sim.terminate();
    sim.waitForFinished(2000);
    // No static destructor may run after the link was used.
    exitProcess(code);
}
