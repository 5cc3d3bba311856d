// The document manager: path preparation, the template's strings, the Save
// As proposal, a failed save through the dialog, and opening through the
// file dialog and again from disk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>

#include <map>

#include "app/app_state.h"
#include "app/editor_wiring.h"
#include "app/file_dlg.h"
#include "app/recent_files.h"
#include "app/zel_doc.h"
#include "editors/gui/hex_wnd.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "common/atomic_file.h"
#include "common/hooks.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "tests/app/app_fixture.h"
#include "tests/buffers/record_text.h"

namespace {

// The tests come in two kinds. Some use a bare CZelDoc with the file dialog replaced by answer();
// others call startApp() for a running application, load files made by hexFile(), and either
// replace the dialog or drive the real one through whenOpen().
class DocManager : public DocTest {
protected:
    // Answers the manager's dialog with path and records what it proposed.
    void answer(const std::string& path, bool ok = true)
    {
        // On entry name holds the manager's proposal, on return the chosen path. The proposal is
        // therefore recorded before it is overwritten. Returning false plays a cancelled dialog,
        // even though name has been changed by then.
        setDocFileDialog([this, path, ok](const DocFileRequest& request, std::string& name, FileRange&) {
            proposed.push_back(name);
            EXPECT_FALSE(request.open);
            name = path;
            return ok;
        });
    }

    // Runs act on the first modal widget of type W once it is open.
    template <class W>
    static void whenOpen(std::function<void(W*)> act)
    {
        // Polls instead of firing once, because the dialog may not be up at the first tick. The
        // timer lives on the heap since whenOpen() returns before the dialog opens; it must be
        // armed before the call that blocks in the dialog.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
                // Stopped before act runs: act may enter an event loop of its own, and a timer
                // still ticking there could call act a second time. deleteLater() is used because
                // the timer is still emitting its signal at this point.
                timer->stop();
                timer->deleteLater();
                act(w);
            }
        });
        timer->start(5);
    }
    // A window-mode start whose loads go through the file layer.
    CZelDoc* startApp(AppHarness& h)
    {
        h.session.realLoad = true;
        if (!h.start())
            return nullptr;
        selectFakeDevice({1, 0, 0, 0, false, 0x1000});
        // Set after start(), so that it replaces whatever message hook the start-up left and the
        // tests can count messages in boxes.
        hooks().showBox = [this](const std::string& text, unsigned) { boxes.push_back(text); };
        return h.app->document();
    }
    // 0x40 bytes of HEX from file address 0: byte i is fill + i.
    std::string hexFile(const std::string& name, unsigned fill)
    {
        std::string text;
        // Writes four data records of 16 bytes, followed by the end record (type 1). With fill
        // 0x40, the byte at address 0x23 is 0x40 + 0x20 + 3 = 0x63. Calling again with the same
        // name replaces the file, which the tests use to change it on disk.
        for (unsigned a = 0; a < 0x40; a += 0x10) {
            std::string data;
            for (unsigned i = 0; i < 0x10; ++i)
                data += static_cast<char>(fill + a + i);
            text += ihex(a, 0, data);
        }
        return dir.write(name, text + ihex(0, 1, ""));
    }

    std::vector<std::string> proposed;
};

TEST_F(DocManager, PathsAreUnquotedMadeAbsoluteAndCleaned)
{
    const std::string cwd = QDir::currentPath().toStdString();
    const std::string longName(400, 'n');
    // A leading quote switches unquoting on, and the path then runs to the last quote: text after
    // that is dropped, while a quote in between stays, as in x"y.hex. Without a leading quote,
    // quotes are ordinary characters. An empty path stays empty and does not become the current
    // directory, and the 400-letter name comes back uncut.
    const std::pair<std::string, std::string> rows[] = {
        {"\"/tmp/a b.hex\"", "/tmp/a b.hex"},
        {"\"/tmp/a b.hex\" /p COM7", "/tmp/a b.hex"},
        {"\"/tmp/x\"y.hex\"", "/tmp/x\"y.hex"},
        {"/tmp/q\"uote.hex", "/tmp/q\"uote.hex"},
        {"/tmp/../tmp/./c.hex", "/tmp/c.hex"},
        {"rel.hex", cwd + "/rel.hex"},
        {"/tmp/" + longName, "/tmp/" + longName},
        {"", ""},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(prepareDocumentPath(in), out) << in;
}

TEST_F(DocManager, DocStrings)
{
    EXPECT_EQ(docString(4), ".hex");
    EXPECT_EQ(docString(0), "hex");
    EXPECT_EQ(docString(1), "");
    EXPECT_EQ(docString(3), "Hex Files (*.hex)");
    EXPECT_EQ(docString(6), "Hex File");
}

TEST_F(DocManager, SaveAsProposesThePathOrTheTitleWithTheExtension)
{
    CZelDoc doc;
    doc.SetTitle("Untitled");
    const std::string first = dir.file("first.bin");
    answer(first);
    ASSERT_TRUE(doc.DoSave(true));
    EXPECT_EQ(doc.GetPathName(), first);
    answer(dir.file("second.bin"));
    ASSERT_TRUE(doc.DoSave(true));
    // The first save has no path yet, so the title plus ".hex" is proposed. That save sets the
    // path, and the second proposal is the whole path with its own .bin ending, no extension
    // added.
    EXPECT_EQ(proposed, (std::vector<std::string>{"Untitled.hex", first}));
}

TEST_F(DocManager, FailedSaveAsChangesNothing)
{
    CZelDoc doc;
    const std::string old = dir.write("old.bin", "old path");
    doc.SetPathName(old, false);
    doc.SetModifiedFlag(true);
    const std::string title = doc.GetTitle();
    const std::string target = dir.write("target.bin", "former bytes");
    answer(target);
    AtomicFileWriter::failStep(AtomicFileWriter::Step::Rename);
    EXPECT_FALSE(doc.DoSave(true));
    EXPECT_EQ(readFileBytes(target), "former bytes");
    EXPECT_EQ(doc.GetPathName(), old);
    EXPECT_EQ(doc.GetTitle(), title);
    EXPECT_TRUE(doc.IsModified());
    // One failure passes through both the document and the dialog path, yet must give a single
    // message.
    EXPECT_EQ(boxes.size(), 1u);  // reported once
}

TEST_F(DocManager, CancelledSaveTouchesNeitherTheFileNorTheRecord)
{
    CZelDoc doc;
    const std::string target = dir.write("t.bin", "former bytes");
    // A copy, because options() refers to the live record and a reference would compare it with
    // itself.
    const FileRange before = manager.options();
    answer(target, false);
    EXPECT_FALSE(doc.DoSave(true));
    EXPECT_EQ(readFileBytes(target), "former bytes");
    EXPECT_EQ(manager.options().to, before.to);
    EXPECT_TRUE(doc.GetPathName().empty());
}

TEST_F(DocManager, LoadThroughTheDialogLoadsTheHexFileOverTheChosenRange)
{
    AppHarness h;
    CZelDoc* doc = startApp(h);
    ASSERT_NE(doc, nullptr);
    const std::string path = hexFile("a.hex", 0x40);
    // Zeroing the buffer makes any byte written outside the chosen range visible in the checks
    // below.
    std::fill(devCtx().mainBuf.begin(), devCtx().mainBuf.end(), 0);
    // Armed before onCommand(), which does not return until the dialog has been closed.
    whenOpen<CZelFileDlg>([&](CZelFileDlg* dlg) {
        dlg->edit(0)->setText("0x100");  // Buffer From
        dlg->edit(1)->setText("0x10F");  // Buffer Upto
        dlg->edit(2)->setText("0x20");   // File From
        dlg->check(0)->setChecked(false);
        dlg->selectFilterEntry(1);
        dlg->fileDialog()->selectFile(QString::fromStdString(path));
        // accept() is protected in QFileDialog but public in QDialog. The call through the base is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dlg->fileDialog())->accept();
    });
    h.app->frame()->onCommand(57601);
    ASSERT_EQ(h.session.named("loadFile").size(), 1u);
    const std::vector<uint8_t>& buf = devCtx().mainBuf;
    // File address 0x20 lands at buffer address 0x100, so the range 0x100 to 0x10F should hold
    // 0x60 to 0x6F.
    for (unsigned i = 0; i < 0x10; ++i)
        EXPECT_EQ(buf[0x100 + i], 0x40 + 0x20 + i) << i;
    EXPECT_EQ(buf[0xFF], 0) << "nothing before Buffer From";
    EXPECT_EQ(buf[0x110], 0) << "nothing past Buffer Upto";
    EXPECT_EQ(buf[0], 0) << "the file's start lies before File From";
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetTitle(), "a.hex");
    EXPECT_EQ(h.app->recentFiles().entries().front(), path);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(DocManager, OpeningAgainReadsTheNewBytesAfterTheSaveQuestion)
{
    // {answer, loads}: the question comes before the file is read, and
    // Cancel keeps the document as it is.
    const std::pair<QMessageBox::StandardButton, bool> answers[] = {{QMessageBox::No, true},
                                                                    {QMessageBox::Cancel, false}};
    for (const auto& [answer, loads] : answers) {
        AppHarness h;
        CZelDoc* doc = startApp(h);
        ASSERT_NE(doc, nullptr);
        docManager()->options() = FileRange{0, 0x3F, 0, FMT_HEX, 1, 1, 1, 0, FILE_MEM_ALL};
        const std::string path = hexFile("a.hex", 0x10);
        ASSERT_TRUE(h.app->OpenDocumentFile(path));
        ASSERT_EQ(devCtx().mainBuf[0], 0x10);
        hexFile("a.hex", 0x20);  // changed on disk
        ASSERT_TRUE(h.app->OpenDocumentFile(path));
        EXPECT_EQ(devCtx().mainBuf[0], 0x20) << "the same file is read again";
        EXPECT_EQ(h.session.named("loadFile").size(), 2u);

        // The file is rewritten a third time, so the buffer tells the outcome: 0x30 if it was read
        // again, 0x20 if the document was left alone. The bytes are kept to show later that
        // neither answer saved over them.
        const std::string onDisk = readFileBytes(hexFile("a.hex", 0x30));
        doc->SetModifiedFlag(true);
        std::string question;
        std::size_t loadsAtQuestion = 0;
        // answer is copied through an init-capture because a structured binding cannot be captured
        // by name before C++20.
        whenOpen<QMessageBox>([&, answer = answer](QMessageBox* box) {
            question = box->text().toStdString();
            // Two loads have happened by now; a count of 3 here would mean the file was read
            // before the question was asked.
            loadsAtQuestion = h.session.named("loadFile").size();
            box->button(answer)->click();
        });
        EXPECT_EQ(h.app->OpenDocumentFile(path), loads);
        EXPECT_EQ(question, "Save changes to a.hex?");
        EXPECT_EQ(loadsAtQuestion, 2u) << "asked before the read";
        EXPECT_EQ(devCtx().mainBuf[0], loads ? 0x30 : 0x20);
        EXPECT_EQ(doc->IsModified(), !loads);
        EXPECT_EQ(readFileBytes(path), onDisk) << "No and Cancel save nothing";
    }
}

TEST_F(DocManager, FailedSaveLeavesTheFileTheDocumentAndTheRecentList)
{
    struct Case {
        const char* name;
        bool saveAs;
        bool targetExists;
    };
    const Case cases[] = {
        {"Save As over a file", true, true},
        {"Save As to a new name", true, false},
        {"Save to the document's path", false, true},
    };
    for (const Case& c : cases) {
        AppHarness h;
        CZelDoc* doc = startApp(h);
        ASSERT_NE(doc, nullptr);
        docManager()->options() = FileRange{0, 0x3F, 0, FMT_HEX, 1, 1, 1, 0, FILE_MEM_ALL};
        const std::string own = hexFile("own.hex", 0x10);
        ASSERT_TRUE(h.app->OpenDocumentFile(own));
        // Makes the buffer differ from the loaded file, whose first byte is 0x10, so a save that
        // did get through would change the target's contents.
        devCtx().mainBuf[0] = 0x77;
        doc->SetModifiedFlag(true);
        const std::string target = c.saveAs ? dir.file("target.hex") : own;
        if (c.saveAs && c.targetExists)
            dir.write("target.hex", "former bytes");
        const std::string before = c.targetExists ? readFileBytes(target) : std::string();
        // The list, the formats and the title are copied before the save attempt, to be compared
        // with the live values afterwards.
        const std::vector<std::string> recent = h.app->recentFiles().entries();
        const std::map<std::string, int> formats = g_recentFileFormats;
        const std::string title = doc->GetTitle();
        setDocFileDialog([&](const DocFileRequest&, std::string& name, FileRange&) { return name = target, true; });
        // boxes belongs to the fixture and outlives each case, so it is emptied for the count of
        // one message to hold per case.
        boxes.clear();
        AtomicFileWriter::failStep(AtomicFileWriter::Step::Rename);
        EXPECT_FALSE(doc->DoSave(c.saveAs)) << c.name;
        // Lifted at once, so that the injected failure does not carry over into the next case.
        AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(target)), c.targetExists) << c.name;
        if (c.targetExists) {
            EXPECT_EQ(readFileBytes(target), before) << c.name;
        }
        EXPECT_EQ(doc->GetPathName(), own) << c.name;
        EXPECT_EQ(doc->GetTitle(), title) << c.name;
        EXPECT_TRUE(doc->IsModified()) << c.name;
        EXPECT_EQ(h.app->recentFiles().entries(), recent) << c.name;
        EXPECT_EQ(g_recentFileFormats, formats) << c.name;
        EXPECT_EQ(boxes.size(), 1u) << c.name;
        // own.hex is present in each case and target.hex only in the first, giving 2, 1 and 1
        // entries. Anything more would be a leftover temporary.
        EXPECT_EQ(dirEntries(dir.path()).size(), c.saveAs && c.targetExists ? 2u : 1u) << "no temporary left";
        // All cases share one directory, and the second needs target.hex to be absent.
        QFile::remove(QString::fromStdString(dir.file("target.hex")));
    }
}

TEST_F(DocManager, OpenKeepsBothScrollPositionsForTheSecondMemoryAndTheMainWithConfiguration)
{
    // {memType, kept}.  The open here puts both editors back to the top, as
    // a rebuilt view would; only memType 0 and 2 get their positions back.
    const std::pair<uint32_t, bool> cases[] = {{FILE_MEM_SECOND, true}, {FILE_MEM_MAIN_CFG, true}, {FILE_MEM_ALL, false}};
    for (const auto& [memType, kept] : cases) {
        AppHarness h;
        CZelDoc* doc = startApp(h);
        ASSERT_NE(doc, nullptr);
        MainFrame* frame = h.app->frame();
        // A small window keeps the contents taller than the view, so that both scroll bars have a
        // range to move in.
        frame->resize(600, 300);
        selectFakeDevice({6, 0x400, 0, 0, false, 0x8000});
        frame->rebuildViews();
        // Lets pending layout work finish before the scroll ranges are read.
        QApplication::processEvents();
        CHexWnd* editors[2] = {rowEditor(frame->view(0)), rowEditor(frame->view(1))};
        ASSERT_TRUE(editors[0] && editors[1]);
        int positions[2] = {};
        for (int i = 0; i < 2; ++i) {
            QScrollBar* bar = editors[i]->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 8) << i;
            // With a maximum above 8 the middle is well away from 0, so a kept position cannot be
            // mistaken for a reset one.
            bar->setValue(bar->maximum() / 2);
            positions[i] = bar->value();
        }
        // The open leaves the editor objects in place, so without this reset their positions would
        // simply stay, and a restored position could not be told from an untouched one.
        h.app->bridge()->setObserver([&editors](Receiver, const BridgeMsg& msg) {
            if (msg.code == UM_BUFFER_LOADED)
                for (CHexWnd* editor : editors)
                    editor->verticalScrollBar()->setValue(0);
        });
        docManager()->options() = FileRange{0, 0x3F, 0, FMT_HEX, 0, 1, 1, 0, memType};
        ASSERT_TRUE(h.app->OpenDocumentFile(hexFile("a.hex", 0x10))) << memType;
        QApplication::processEvents();
        // The saved pointers are used below, so the view must still hold the same editor and not a
        // rebuilt one.
        ASSERT_EQ(rowEditor(frame->view(0)), editors[0]);
        if (kept) {
            EXPECT_EQ(editors[0]->verticalScrollBar()->value(), positions[0]) << memType;
            EXPECT_EQ(editors[1]->verticalScrollBar()->value(), positions[1]) << memType;
        } else {
            EXPECT_EQ(editors[0]->verticalScrollBar()->value(), 0) << memType;
            EXPECT_EQ(editors[1]->verticalScrollBar()->value(), 0) << memType;
        }
    }
}

} // namespace
