// The whole program in window mode on the offscreen platform against the
// simulator: the real menu bar driven by keys loads a file, programs the
// 27C256, reads it back and compares it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>

#include "app/file_dlg.h"
#include "app/log_bar.h"
#include "app/main_frame.h"
#include "app/op_thread.h"
#include "app/programmer_session.h"
#include "app/zel_app.h"
#include "platform/settings_backend.h"
#include "tests/app/app_fixture.h"
#include "tests/buffers/record_text.h"
#include "tests/support/sim_window_rig.h"

namespace {

class MainWindow : public AppTest {
protected:
    // The log bar's lines, oldest first.
    static QStringList logLines(MainFrame* frame)
    {
        QStringList lines;
        for (int i = 0; i < frame->logBar()->count(); ++i)
            lines << frame->logBar()->itemText(i);
        return lines;
    }
    // The index of the first line from `from` on that ends with tail, or -1.
    static int findLine(const QStringList& lines, const QString& tail, int from)
    {
        for (int i = from; i < lines.size(); ++i)
            if (lines[i].endsWith(tail))
                return i;
        return -1;
    }
    // No operation runs or waits, and no modal window is open.
    static bool settled()
    {
        return !programmerSession().isMonitorLoading() && operationThread().isIdle() &&
               !QApplication::activeModalWidget();
    }
    // Gives the frame the activation, as a click on it would: no window
    // manager hands it back when a progress window closes.
    static bool activate(MainFrame* frame)
    {
        if (QApplication::activeWindow() != frame)
            frame->activateWindow();
        return QTest::qWaitForWindowActive(frame);
    }
    // Key presses go to the focused widget of the frame, as a person's do.
    static void press(MainFrame* frame, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        if (QWidget* popup = QApplication::activePopupWidget())
            target = popup;
        QTest::keyClick(target ? target : frame, key, mods);
    }
};

// The Intel HEX text of "Tavik" repeated over [from, to).
std::string tavikHex(unsigned from, unsigned to)
{
    static const char kText[] = "Tavik";
    std::string out;
    for (unsigned a = from; a < to; a += 16) {
        std::string data;
        for (unsigned i = a; i < std::min(a + 16, to); ++i)
            data += kText[(i - from) % 5];
        out += ihex(a, 0, data);
    }
    return out + ihex(0, 1, "");
}

TEST_F(MainWindow, LoadProgramReadCompare)
{
    SimWindowRig rig;
    ASSERT_TRUE(rig.start());
    const std::string dir = rig.dir().toStdString();
    const std::string path = dir + "/a.hex";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string text = tavikHex(0x100, 0x5F00);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    char arg0[] = "zel";
    char* argv[] = {arg0, nullptr};
    int argc = 1;
    auto app = std::make_unique<ZelApp>(argc, argv);
    app->setProgramDir(dir + "/");
    auto store = std::make_unique<MemorySettingsBackend>();
    store->write("", "RegVersion", "1");
    store->write("", "linkPort", "COM7");
    store->write("", "linkUsbCom", "1");
    store->write("", "optPrgConf", "0");
    store->write("", "viewLogBar", "1");
    store->write("", "chipType", "27C256");
    store->write("COM7", "chipType", "27C256");
    app->setSettingsBackend(std::move(store));
    ASSERT_TRUE(app->InitInstance());
    MainFrame* frame = app->frame();
    frame->resize(1000, 640);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

    // The compare's "No difference found" is answered with Return, as a
    // person would; any window left open for long ends the test instead of
    // hanging it.
    QStringList answered;
    QTimer watchdog;
    QElapsedTimer modalFor;
    QPointer<QWidget> lastModal;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible() &&
                                                           box->text() == QStringLiteral("No difference found")) {
            answered << box->text();
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        if (modal != lastModal) {
            lastModal = modal;
            modalFor.start();
            return;
        }
        if (!modal || modalFor.elapsed() < 60000)
            return;
        QString text = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text += QStringLiteral(": ") + box->text();
        ADD_FAILURE() << modal->metaObject()->className() << " stayed open: " << text.toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    watchdog.start(100);
    const auto log = [frame] { return "log bar:\n" + logLines(frame).join('\n').toStdString(); };

    // The start's monitor upload ends first.
    ASSERT_TRUE(spinUntil([&] { return findLine(logLines(frame), QStringLiteral("Start application  : ok"), 0) >= 0; },
                          30000))
        << log();
    app->bridge()->drain();  // the start's posted monitor check reaches the operation thread
    QCoreApplication::processEvents();
    ASSERT_TRUE(spinUntil(settled, 60000)) << log();

    // File > Load: the first item of the File popup.  The path is typed into
    // the dialog's file-name edit; Return is pressed again while the edit's
    // completion list takes it.
    bool typed = false;
    int typings = 0;
    const QString qpath = QString::fromStdString(path);
    QTimer typer;
    QElapsedTimer typing;
    QElapsedTimer sinceReturn;
    typing.start();
    QObject::connect(&typer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dlg = qobject_cast<CZelFileDlg*>(modal);
        auto* edit = dlg ? dlg->fileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (typing.elapsed() > 30000) {
            ADD_FAILURE() << (typed ? "the Open dialog did not take the path" : "no visible file-name edit");
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();  // a bounded wait: the test fails instead of hanging
            typer.stop();
            return;
        }
        if (!edit || !edit->isVisible())
            return;
        if (sinceReturn.isValid() && sinceReturn.elapsed() < 300)
            return;
        if (!typed) {
            // The dialog has the keyboard, as after a click on it.
            dlg->activateWindow();
            if (!QTest::qWaitForWindowActive(dlg))
                return;
            edit->setFocus();
            typed = true;
        }
        sinceReturn.start();
        if (edit->text() != qpath) {
            // Typed again when the dialog's file list wrote its selection
            // over it, as a person would seeing the wrong name.
            if (++typings > 5) {
                ADD_FAILURE() << "the path does not stay in the file-name edit: " << edit->text().toStdString();
                dlg->reject();
                return;
            }
            edit->selectAll();
            QTest::keyClicks(edit, qpath);
            return;
        }
        QTest::keyClick(edit, Qt::Key_Return);
    });
    typer.start(20);
    ASSERT_TRUE(activate(frame));
    press(frame, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() != nullptr; }, 10000)) << "no File popup";
    press(frame, Qt::Key_Return);  // returns once the dialog has closed
    ASSERT_TRUE(spinUntil([&] { return typed && settled(); }, 30000)) << log();
    typer.stop();
    EXPECT_EQ(frame->windowTitle().toStdString(), "a.hex [hex] - Tavik Quillon");

    // Commands: Program (one down), Read (the first), Compare (two down).
    struct Step {
        int downs;
        const char* tail;
    };
    const Step steps[] = {{1, "Write ROM  : ok"}, {0, "Read ROM  : ok"}, {2, "Compare Rom  : ok"}};
    for (const Step& s : steps) {
        const int before = frame->logBar()->count();
        ASSERT_TRUE(activate(frame));
        press(frame, Qt::Key_C, Qt::AltModifier);
        ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() != nullptr; }, 10000))
            << "no Commands popup for " << s.tail;
        for (int i = 0; i < s.downs; ++i)
            press(frame, Qt::Key_Down);
        press(frame, Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return frame->logBar()->count() > before && settled(); }, 120000)) << log();
    }

    EXPECT_EQ(answered, QStringList{QStringLiteral("No difference found")});

    // The four lines in this order; others may come between.
    const QStringList lines = logLines(frame);
    int at = 0;
    for (const QString& tail : {QStringLiteral("File Load %1  : ok").arg(QString::fromStdString(path)),
                                QStringLiteral("Write ROM  : ok"), QStringLiteral("Read ROM  : ok"),
                                QStringLiteral("Compare Rom  : ok")}) {
        at = findLine(lines, tail, at);
        ASSERT_GE(at, 0) << tail.toStdString() << "\n" << log();
        ++at;
    }

    app->destroyFrame();
    app.reset();
    rig.stop();
}

} // namespace
