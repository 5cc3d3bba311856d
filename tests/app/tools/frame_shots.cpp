// frame_shots: the main frame in window mode on the offscreen platform,
// started against the simulator (COM7, serial 1234) with a generated device
// library and the log bar on.
//   frame_shots                      the 27C256; writes <build>/shots/frame.png
//   frame_shots --device NAME [--use-jedec] [--set VAR=VALUE]...
//                                    NAME selected; prints the rows'
//                                    view/editor/header classes and writes
//                                    <build>/shots/frame_NAME.png
//   frame_shots --main-window        the ATmega16; also the menu popups, the
//                                    device label's states, the tool bars and
//                                    the status bar, its pane menus, the about
//                                    box, the options sheet's pages and the
//                                    file dialogs in <build>/shots/main_window/;
//                                    then the File popup of the N87C196KC and
//                                    the Edit popup and JEDEC dialog of the 556RT2
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QMenuBar>

#include "app/about_dlg.h"
#include "app/app_state.h"
#include "app/device_label.h"
#include "app/file_dlg.h"
#include "app/options_dlg.h"
#include "app/programmer_session.h"
#include "app/tool_bar24.h"
#include "app/main_frame.h"
#include "app/type_tool_bar.h"
#include "app/ui_bridge.h"
#include "app/zel_app.h"
#include "app/zel_doc.h"
#include "buffers/device_context.h"
#include "common/styles.h"
#include "common/um_codes.h"
#include "devdb/dev_library.h"
#include "editors/gui/header_wnd.h"
#include "engine/command_layer.h"
#include "editors/gui/hex_view.h"
#include "editors/gui/hex_wnd.h"
#include "platform/settings_backend.h"
#include "tests/support/sim_window_rig.h"

namespace {

// "<view>/<editor>/<header>", or the row widget's class alone.
std::string rowClasses(QWidget* row)
{
    // The meta-object gives the class of the real object behind the QWidget pointer, which is what
    // the printed row line has to show.
    std::string text = row->metaObject()->className();
    // Other row widgets have no editor or header to name and keep the bare class name. A hex view
    // without one of the two prints "-" in that place, so its text always has three fields.
    if (auto* view = qobject_cast<CHexView*>(row)) {
        text += std::string("/") + (view->editor() ? view->editor()->metaObject()->className() : "-");
        text += std::string("/") + (view->header() ? view->header()->metaObject()->className() : "-");
    }
    return text;
}

bool save(QWidget* widget, const QString& dir, const char* name)
{
    // The suffix in `name` decides the image format, so it has to end in one Qt can write, such as
    // .png.
    const QString file = dir + QLatin1Char('/') + QLatin1String(name);
    const bool ok = widget->grab().save(file);
    // The path is printed whether or not the image was written; only the return value tells a
    // failed save.
    std::printf("%s\n", qPrintable(file));
    return ok;
}

QString popupName(const QString& title)
{
    // Keeping letters alone drops the mnemonic mark, spaces and dots, so "&File" becomes "file".
    // The result serves both as part of a file name and as the key barPopup() compares with.
    QString name;
    for (QChar c : title)
        if (c.isLetter())
            name += c.toLower();
    return name;
}

// The popup of the bar whose title reads `name` once stripped to letters.
QMenu* barPopup(MainFrame* frame, const QString& name)
{
    // Bar entries without a menu are passed over. With no match the result is null, which callers
    // must test before they hand it to savePopup().
    for (QAction* a : frame->builtMenuBar()->actions())
        if (a->menu() && popupName(a->text()) == name)
            return a->menu();
    return nullptr;
}

bool savePopup(QMenu* menu, MainFrame* frame, const QString& dir, const char* name)
{
    // popup() returns at once, whereas exec() would wait in its own event loop for a choice and
    // the grab would not be reached.
    menu->popup(frame->mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    const bool ok = save(menu, dir, name);
    menu->close();
    return ok;
}

// A few files of each kind the dialogs filter for, and a folder.
QString makeFileFixtures(const QString& base)
{
    const QString dir = base + QStringLiteral("/files");
    // mkpath() creates the parents as well, so this one call makes both the folder for the files
    // and the subfolder the list shows.
    QDir().mkpath(dir + QStringLiteral("/old"));
    // The names matter here, not the contents: each file gets the same Intel HEX end record.
    // "data" has no suffix, so the list also holds a name that no suffix filter matches.
    for (const char* name : {"a.hex", "boot.hex", "b.s19", "image.bin", "data", "fuses.jed", "rt2.pof"}) {
        QFile file(dir + QLatin1Char('/') + QLatin1String(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(":00000001FF\n");
    }
    return dir;
}

// Shows the dialog over `files` with `name` selected, waits for its list and grabs it.
bool shootFileDialog(CZelFileDlg& dlg, const QString& files, const QString& name, const QString& dir,
                     const char* shot)
{
    QFileDialog* chooser = dlg.fileDialog();
    chooser->setDirectory(files);
    // With an empty name the chooser is left without a preset selection.
    if (!name.isEmpty())
        chooser->selectFile(name);
    // A dialog with an extra area below the chooser gets 60 more pixels of height, so that the
    // file list is not squeezed.
    dlg.resize(720, dlg.extraArea() ? 480 : 420);
    dlg.show();
    // The model reads the folder on its own thread and sorts it after a delay.
    bool loaded = false;
    // Without such a model `loaded` stays false, and the first wait below runs for its full five
    // seconds before the grab.
    if (auto* model = chooser->findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &dlg, [&loaded] { loaded = true; });
    QElapsedTimer waited;
    waited.start();
    // Events must run here, or the model's signal is not delivered. The time limit turns a folder
    // that does not report into a late shot instead of a hang.
    while (!loaded && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The signal tells that the folder was read, not that it was sorted, so events run for another
    // 200 ms before the grab.
    waited.restart();
    while (waited.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool ok = save(&dlg, dir, shot);
    dlg.close();
    return ok;
}

// The device chosen as from the recent-device menu.
bool selectDevice(const char* name)
{
    // A negative index means the library has no such device; the context is then left as it was.
    const int index = findDevice(name);
    if (index < 0) {
        std::fprintf(stderr, "frame_shots: no device %s in the library\n", name);
        return false;
    }
    // Read before the index is overwritten, because the message below carries both the old and the
    // new device.
    const int old = devCtx().devIndex;
    devCtx().devIndex = index;
    programmerSession().settip(true);
    // Posted only after the context and the session were changed, so whoever handles it finds the
    // new device already in place.
    postFrame(UM_CHIP_CHANGED, static_cast<uintptr_t>(old), index);
    // The message is only queued, so events have to run before a caller looks at the frame. The
    // second pass serves events that were posted while the first was at work.
    QApplication::processEvents();
    QApplication::processEvents();
    return true;
}

bool shootMainWindow(MainFrame* frame, const QString& work)
{
    // The compiler joins the two literals, so ZEL_SHOTS_DIR has to be a string literal and not an
    // expression.
    const QString dir = QStringLiteral(ZEL_SHOTS_DIR "/main_window");
    QDir().mkpath(dir);
    bool ok = true;
    frame->buildMenu();
    for (QAction* a : frame->builtMenuBar()->actions()) {
        QMenu* menu = a->menu();
        if (!menu)
            continue;
        const QByteArray name = "menu_" + popupName(a->text()).toUtf8() + ".png";
        // The call stands to the left of `&& ok` so that it runs even after an earlier failure;
        // `ok` only remembers that some shot failed. The lines below keep the same order.
        ok = savePopup(menu, frame, dir, name.constData()) && ok;
    }
    DeviceLabel* label = frame->deviceLabel();
    ok = save(label, dir, "device_label_normal.png") && ok;
    // No pointer moves over the label here, so the enter event is made by hand. sendEvent()
    // delivers it before it returns, and the next grab shows the result.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(label, &enter);
    ok = save(label, dir, "device_label_hot.png") && ok;
    // Only the state is set, no popup is opened. It is cleared again after the grab, so the later
    // window shots do not show it.
    label->setPopupOpen(true);
    ok = save(label, dir, "device_label_pressed.png") && ok;
    label->setPopupOpen(false);
    // One button is disabled so that the tool bar's picture shows that look next to the enabled
    // ones.
    frame->mainBar()->button(32778)->setEnabled(false);
    ok = save(frame->mainBar(), dir, "toolbar_main.png") && ok;
    if (frame->typeBar()->isHidden())
        frame->onCommand(32887);
    ok = save(frame->typeBar(), dir, "toolbar_area_processon.png") && ok;
    ok = save(frame->statusBar(), dir, "status_bar.png") && ok;
    static const std::pair<int, const char*> paneMenus[] = {
        {PANE_PORT, "status_menu_port.png"},
        {PANE_BAUD, "status_menu_baud.png"},
        {PANE_DEVICE, "status_menu_device.png"},
    };
    for (const auto& [pane, name] : paneMenus) {
        // A pane that gives no menu makes the whole run fail, but the loop goes on and the other
        // panes still get their pictures.
        QMenu* menu = frame->openPaneMenu(pane, frame->mapToGlobal(QPoint(0, 0)));
        if (!menu) {
            std::fprintf(stderr, "frame_shots: pane %d has no menu\n", pane);
            ok = false;
            continue;
        }
        QApplication::processEvents();
        ok = save(menu, dir, name) && ok;
        menu->close();
    }
    {
        const AboutRecord about = aboutText();
        CAboutDlg dlg(about.text, about.links, frame);
        dlg.show();
        QApplication::processEvents();
        ok = save(&dlg, dir, "about.png") && ok;
        dlg.close();
    }
    {
        COptionsDlg dlg(getMainStyles(), getAddStyles(), "Options", frame, 0);
        // The controls are filled from the frame's options before the dialog is shown, so the
        // pages picture the current settings.
        dlg.loadFrom(frame->options());
        dlg.show();
        static const char* const pages[] = {"options_link.png", "options_general.png", "options_view.png"};
        // The page number is also the index into `pages`, so the names must stand in page order
        // and the bound must match their count.
        for (int page = 0; page < 3; ++page) {
            dlg.setActivePage(page);
            QApplication::processEvents();
            ok = save(&dlg, dir, pages[page]) && ok;
        }
        dlg.close();
    }
    const QString files = makeFileFixtures(work);
    postFrame(UM_RESET_FILE_OPTIONS);  // the device's whole range
    // The reset was only posted; it has to be handled before getLoadOptions() is read for the
    // dialogs below.
    QApplication::processEvents();
    {
        CZelFileDlg dlg(getLoadOptions(), true, {}, frame);
        ok = shootFileDialog(dlg, files, QStringLiteral("a.hex"), dir, "filedlg_open.png") && ok;
    }
    {
        CZelFileDlg dlg(getLoadOptions(), false, {}, frame);
        // data.hex is not among the fixture files, so the save dialog is pictured with the name of
        // a new file.
        ok = shootFileDialog(dlg, files, QStringLiteral("data.hex"), dir, "filedlg_save.png") && ok;
    }
    ok = save(frame, dir, "window.png") && ok;
    frame->resize(520, 360);
    QApplication::processEvents();
    ok = save(frame, dir, "window_small.png") && ok;
    // From here on typeBar() is grabbed in another state, so its first picture and both window
    // shots have to be taken before this call.
    frame->showSecureKeyBar();
    QApplication::processEvents();
    ok = save(frame->typeBar(), dir, "toolbar_area_securekey.png") && ok;

    frame->resize(1000, 640);
    // The remaining pictures depend on the device, so an unknown one ends the function instead of
    // yielding pictures of the wrong menu.
    if (!selectDevice("N87C196KC"))
        return false;
    // The popup is looked up anew after each device change, so no menu pointer from before the
    // change is used.
    QMenu* file = barPopup(frame, QStringLiteral("file"));
    ok = file && savePopup(file, frame, dir, "menu_file_mcs96.png") && ok;
    if (!selectDevice("556RT2"))
        return false;
    QMenu* edit = barPopup(frame, QStringLiteral("edit"));
    ok = edit && savePopup(edit, frame, dir, "menu_edit_plm.png") && ok;
    {
        CJedecFileDlg dlg(getLoadOptions(), true, {}, frame);
        ok = shootFileDialog(dlg, files, QStringLiteral("rt2.pof"), dir, "filedlg_jedec_open.png") && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the variable when the application object is built, so it must be set before that. A
    // value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string device;
    bool mainWindow = false;
    std::vector<std::pair<std::string, std::string>> extra;
    for (int i = 1; i < argc; ++i) {
        const std::string o = argv[i];
        if (o == "--main-window") {
            mainWindow = true;
        } else if (o == "--use-jedec") {
            // Shorthand for --set UseJedecEditor=1.
            extra.emplace_back("UseJedecEditor", "1");
        } else if ((o == "--device" || o == "--set") && i + 1 < argc) {
            // Takes the next argument as the value. If the option stands last, the test above
            // fails and the usage text is printed instead.
            const std::string v = argv[++i];
            if (o == "--device") {
                device = v;
                continue;
            }
            // Splits at the first '=': "A=B=C" sets A to "B=C" and "A=" sets an empty value, while
            // "=B" is refused for want of a name.
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "frame_shots: --set needs VAR=VALUE\n");
                return 2;
            }
            extra.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else {
            std::fprintf(stderr, "usage: frame_shots [--main-window | --device NAME [--use-jedec] [--set VAR=VALUE]...]\n");
            return 2;
        }
    }
    // A named device wins over --main-window, which only changes the default.
    const std::string chip = !device.empty() ? device : mainWindow ? "ATmega16" : "27C256";

    // Declared outside the application's block, so the simulator is up before the program opens
    // its link and is stopped after the frame is gone.
    SimWindowRig rig;
    if (!rig.start()) {
        std::fprintf(stderr, "frame_shots: the simulator start-up failed\n");
        return 2;
    }
    const QString dir = rig.dir();
    // The file chooser keeps its state in the user's configuration.
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toUtf8());

    // Stays 1 if InitInstance() fails, since the timer's function then never runs. Bad arguments
    // and a failed simulator start give 2.
    int code = 1;
    {
        // The program sees no options: it would open them as files.
        int appArgc = 1;
        // QApplication keeps a reference to the count, so `appArgc` has to live as long as `app`.
        ZelApp app(appArgc, argv);
        app.setProgramDir(dir.toStdString() + "/");
        // The settings live in memory, so a run neither depends on the user's stored settings nor
        // changes them.
        auto store = std::make_unique<MemorySettingsBackend>();
        store->write("", "RegVersion", "1");
        store->write("", "linkPort", "COM7");
        store->write("", "linkUsbCom", "1");
        store->write("", "viewLogBar", "1");
        store->write("", "chipType", chip);
        store->write("COM7", "chipType", chip);
        if (mainWindow) {
            // The device pane's menu lists the recent devices.
            store->write("", "chipLst_0", " ATmega16 \t 16K x 8");
            store->write("", "chipLst_1", " 27C256 \t 32K x 8");
            store->write("", "chipLst_2", " GAL16V8 ");
        }
        // Written after the defaults, so --set viewLogBar=0 takes the place of the "1" above.
        for (const auto& [name, value] : extra)
            store->write("", name, value);
        app.setSettingsBackend(std::move(store));
        if (app.InitInstance()) {
            MainFrame* frame = app.frame();
            frame->resize(1000, 640);
            // The delay gives the start-up time to finish before the pictures. The function runs
            // inside exec() below, so the locals it captures by reference are still alive.
            QTimer::singleShot(1500, [&] {
                // The area bar is shown even for a device without extra areas.
                if (frame->typeBar()->isHidden())
                    frame->onCommand(32887);
                frame->refreshPanes();
                const QString shots = QStringLiteral(ZEL_SHOTS_DIR);
                QDir().mkpath(shots);
                const QString name = device.empty() ? QStringLiteral("frame.png")
                                                    : QStringLiteral("frame_%1.png").arg(QString::fromStdString(device));
                const QString file = shots + QStringLiteral("/") + name;
                // The one place that turns the exit code to 0; a failed main-window shot sets it
                // back to 1.
                code = frame->grab().save(file) ? 0 : 1;
                if (device.empty()) {
                    std::printf("%s\n", qPrintable(file));
                } else {
                    int rows = 0;
                    std::string line;
                    for (int r = 0; r < 2; ++r) {
                        // A row without a view is null and is left out of both the count and the
                        // text.
                        if (QWidget* row = frame->view(r)) {
                            ++rows;
                            line += " row" + std::to_string(r) + "=" + rowClasses(row);
                        }
                    }
                    std::printf("rows=%d%s\n", rows, line.c_str());
                }
                // Runs last because it resizes the frame and selects other devices, which would
                // spoil frame.png.
                if (mainWindow && !shootMainWindow(frame, dir))
                    code = 1;
                // The process leaves through exitProcess() and not through the normal return from
                // main, so buffered output is written out here.
                std::fflush(stdout);
                QApplication::quit();
            });
            QApplication::exec();
        }
        // Also reached when the start-up failed. The frame has to go while the application object
        // still exists.
        app.destroyFrame();
    }
    rig.stop();
    // No static destructor may run after the link was used.
    exitProcess(code);
}
