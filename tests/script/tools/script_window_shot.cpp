// script_window_shot: the "Script" window of a menu run (32911) on the
// offscreen platform.  The program runs in window mode against the
// simulator (COM7, serial 1234) with a generated device library; the
// script loads a HEX file into the 27C256, programs and compares it.  Once
// the run has ended the window is grabbed into <build>/shots/script_window.png.
// Exit 0 when the shot shows "Write ROM ok", else 1.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "app/app_state.h"
#include "app/cscript_host.h"
#include "app/file_prompt.h"
#include "app/main_frame.h"
#include "app/zel_app.h"
#include "platform/settings_backend.h"
#include "script/gui/exe_dialog.h"
#include "script/script.h"
#include "tests/support/sim_window_rig.h"

namespace {

constexpr const char* kScript =
    "with(tavik){ chip=\"27C256\"; load(\"data.hex\",0,-1,0,true); program(0,-1); compare(0,-1); }\n";

int fail(const char* what)
{
    std::fprintf(stderr, "script_window_shot: %s\n", what);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // sun_path holds 107 bytes: the pipe directory stays short.
    SimWindowRig rig(QStringLiteral("/tmp/zshot.XXXXXX"));
    if (!rig.start())
        return fail("the simulator start-up failed");
    const QString dir = rig.dir();
    if (QProcess::execute(QStringLiteral("srec_cat"),
                          {QStringLiteral("-generate"), QStringLiteral("0"), QStringLiteral("0x8000"),
                           QStringLiteral("-random"), QStringLiteral("-o"), dir + QStringLiteral("/data.hex"),
                           QStringLiteral("-intel")}) != 0)
        return fail("srec_cat failed");
    {
        QFile js(dir + QStringLiteral("/prog.js"));
        if (!js.open(QIODevice::WriteOnly) || js.write(kScript) < 0)
            return fail("prog.js not written");
    }
    // The script names its data file relative to the current directory.
    QDir::setCurrent(dir);

    int code = 1;
    {
        ZelApp app(argc, argv);
        app.setProgramDir(dir.toStdString() + "/");
        auto store = std::make_unique<MemorySettingsBackend>();
        store->write("", "RegVersion", "1");
        store->write("", "linkPort", "COM7");
        store->write("", "linkUsbCom", "1");
        app.setSettingsBackend(std::move(store));
        app.setScriptHost(std::make_unique<CScriptHost>());
        if (app.InitInstance()) {
            MainFrame* frame = app.frame();
            const std::string script = (dir + QStringLiteral("/prog.js")).toStdString();
            setFilePromptHook([script](const FilePrompt&, std::string& path) {
                path = script;
                return true;
            });
            QTimer poll;
            QElapsedTimer clock;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* window = qobject_cast<CExeDialog*>(QApplication::activeModalWidget());
                if (!window || !window->okButton()->isEnabled())
                    return;
                const bool ended = CScript::instance().finishedRuns() >= 1 && !CScript::instance().isBusy();
                if (!ended && clock.elapsed() < 60000)
                    return;
                const QString text = window->output()->toPlainText();
                const QString shots = QStringLiteral(ZEL_SHOTS_DIR);
                QDir().mkpath(shots);
                const QString file = shots + QStringLiteral("/script_window.png");
                const bool saved = window->grab().save(file);
                std::printf("%s\n%s", qPrintable(file), qPrintable(text));
                code = saved && ended && text.contains(QStringLiteral("\nWrite ROM ok\n")) ? 0 : 1;
                window->okButton()->click();
            });
            // The menu command runs the window modally; it returns once the
            // window has closed.
            QTimer::singleShot(200, [&] {
                clock.start();
                poll.start(50);
                frame->onCommand(32911);
                poll.stop();
                QApplication::quit();
            });
            QApplication::exec();
        }
        app.destroyFrame();
    }
    rig.stop();
    // No static destructor may run after the link was used.
    exitProcess(code);
}
