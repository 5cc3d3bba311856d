// frame_shots: the main frame in window mode on the offscreen platform,
// started against the simulator (COM7, serial 1234) with a generated device
// library, the 27C256 selected and the log bar on; writes
// <build>/shots/frame.png.  With --main-window the ATmega16 is selected and
// the menu popups, the device label's states, the tool bars and the status
// bar go to <build>/shots/main_window/.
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

#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QMenuBar>

#include "app/app_state.h"
#include "app/device_label.h"
#include "app/tool_bar24.h"
#include "app/main_frame.h"
#include "app/type_tool_bar.h"
#include "app/zel_app.h"
#include "common/settings_vars.h"
#include "platform/settings_backend.h"

namespace {

bool save(QWidget* widget, const QString& dir, const char* name)
{
    const QString file = dir + QLatin1Char('/') + QLatin1String(name);
    const bool ok = widget->grab().save(file);
    std::printf("%s\n", qPrintable(file));
    return ok;
}

QString popupName(const QString& title)
{
    QString name;
    for (QChar c : title)
        if (c.isLetter())
            name += c.toLower();
    return name;
}

bool shootMainWindow(MainFrame* frame)
{
    const QString dir = QStringLiteral(ZEL_SHOTS_DIR "/main_window");
    QDir().mkpath(dir);
    bool ok = true;
    frame->buildMenu();
    for (QAction* a : frame->builtMenuBar()->actions()) {
        QMenu* menu = a->menu();
        if (!menu)
            continue;
        menu->popup(frame->mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        const QByteArray name = "menu_" + popupName(a->text()).toUtf8() + ".png";
        ok = save(menu, dir, name.constData()) && ok;
        menu->close();
    }
    DeviceLabel* label = frame->deviceLabel();
    ok = save(label, dir, "device_label_normal.png") && ok;
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(label, &enter);
    ok = save(label, dir, "device_label_hot.png") && ok;
    label->setPopupOpen(true);
    ok = save(label, dir, "device_label_pressed.png") && ok;
    label->setPopupOpen(false);
    frame->mainBar()->button(32778)->setEnabled(false);
    ok = save(frame->mainBar(), dir, "toolbar_main.png") && ok;
    if (frame->typeBar()->isHidden())
        frame->onCommand(32887);
    ok = save(frame->typeBar(), dir, "toolbar_area_processon.png") && ok;
    ok = save(frame->statusBar(), dir, "status_bar.png") && ok;
    ok = save(frame, dir, "window.png") && ok;
    frame->resize(520, 360);
    QApplication::processEvents();
    ok = save(frame, dir, "window_small.png") && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    bool mainWindow = false;
    for (int i = 1; i < argc; ++i)
        mainWindow = mainWindow || QByteArray(argv[i]) == "--main-window";
    const char* device = mainWindow ? "ATmega16" : "27C256";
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
        store->write("", "chipType", device);
        store->write("COM7", "chipType", device);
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
                if (mainWindow && !shootMainWindow(frame))
                    code = 1;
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
