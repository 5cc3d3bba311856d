/*
 * Keeps the document's name and modified flag and moves data between files and the programmer
 * session's buffers, which hold the data itself. A load comes from the manager through
 * ZelApp::openDocumentNow to OnOpenDocument and Serialize; a save goes from DoSave through
 * OnSaveDocument to the same Serialize. Range, format and memory type travel in one shared
 * FileRange, reached through getLoadOptions, so a change made by a dialog or a reset affects the
 * next load or save. In console mode loading, questions and the built-in file dialog are skipped.
 */
#include "app/zel_doc.h"
#include "app/editor_wiring.h"
#include "editors/gui/hex_wnd.h"
#include "editors/hex_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <memory>

#include "app/file_dlg.h"
#include "app/file_prompt.h"
#include "app/main_frame.h"
#include "app/programmer_session.h"
#include "app/ui_bridge.h"
#include "app/zel_app.h"
#include "buffers/checksums.h"
#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/trace_log.h"
#include "ui/ui_helpers.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "devdb/ext_base.h"

namespace {

// Borrowed from ZelApp, which owns the manager. Null early in the start-up and again at the end,
// so callers test it.
CZelDocManager* g_manager = nullptr;
// While this is empty, the built-in dialog is used.
DocFileDialogFn g_fileDialog;

bool runDocFileDialog(const DocFileRequest& request, std::string& name, FileRange& record)
{
    if (g_consoleMode) {
        g_traceLog.printf("file dialog: none in a hidden mode\n");
        return false;
    }
    std::unique_ptr<CZelFileDlg> dlg;
    if (request.jedec)
        dlg = std::make_unique<CJedecFileDlg>(record, request.open, name, request.parent);
    else
        dlg = std::make_unique<CZelFileDlg>(record, request.open, name, request.parent);
    // Only an accepted dialog, result 1, reaches the lines that copy its name and range back to
    // the caller.
    if (RunModal(*dlg) != 1)
        return false;
    name = dlg->pathName();
    dlg->copyRangeBack(record);
    return true;
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// --- the manager -------------------------------------------------------------

CZelDocManager::CZelDocManager()
{
    m_options.from = 0;
    m_options.to = 0;
    m_options.offset = 0;
    m_options.format = FMT_BINARY;
    m_options.init = 0;
    m_options.isEeprom = 1;
    m_options.isConfig = 1;
    m_options.pof = 0;
    m_options.memType = FILE_MEM_ALL;
}

// Each overload adds one missing argument, first the manager's own record and then the device's
// JEDEC state. All end in the last one, so a replacement dialog sees each of these prompts.
bool CZelDocManager::DoPromptFileName(std::string& name, bool open, QWidget* parent)
{
    return DoPromptFileName(name, open, parent, m_options);
}

bool CZelDocManager::DoPromptFileName(std::string& name, bool open, QWidget* parent, FileRange& record)
{
    return DoPromptFileName(name, open, parent, record, programmerSession().isJedecDevice());
}

bool CZelDocManager::DoPromptFileName(std::string& name, bool open, QWidget* parent, FileRange& record, bool jedec)
{
    const DocFileRequest request{open, jedec, parent};
    return g_fileDialog ? g_fileDialog(request, name, record) : runDocFileDialog(request, name, record);
}

bool CZelDocManager::OpenDocumentFile(const std::string& path)
{
    ZelApp* app = zelApp();
    CZelDoc* doc = app ? app->document() : nullptr;
    if (!app || !doc)
        return false;
    // Decided before the load, which works on the same record and may change its memory type.
    const bool keepScroll = m_options.memType == FILE_MEM_SECOND || m_options.memType == FILE_MEM_MAIN_CFG;
    CHexWnd* editors[2] = {rowEditor(doc->getMainView()), rowEditor(doc->getSecondView())};
    int positions[2] = {};
    if (keepScroll)
        for (int i = 0; i < 2; ++i)
            if (editors[i])
                positions[i] = editors[i]->verticalScrollBar()->value();
    const bool opened = app->openDocumentNow(prepareDocumentPath(path));
    if (keepScroll) {
        // The views may have been rebuilt: only the same editors get theirs back.
        CHexWnd* now[2] = {rowEditor(doc->getMainView()), rowEditor(doc->getSecondView())};
        // The old pointers may belong to deleted editors, so they are compared first and used only
        // when the same editor is still in place.
        for (int i = 0; i < 2; ++i)
            if (editors[i] && now[i] == editors[i]) {
                editors[i]->verticalScrollBar()->setValue(positions[i]);
                // Draws at once instead of waiting for the event loop, so the restored position
                // shows immediately.
                editors[i]->viewport()->repaint();
            }
    }
    return opened;
}

void setDocFileDialog(DocFileDialogFn fn) { g_fileDialog = std::move(fn); }

// Strips the quotes and makes the path absolute. In directory /work, the text "a b.hex" in quotes,
// with anything after the closing quote, becomes /work/a b.hex. An empty text stays empty, and
// openDocumentNow then refuses it.
std::string prepareDocumentPath(const std::string& path)
{
    std::string text = path;
    if (!text.empty() && text.front() == '"') {
        text.erase(0, 1);
        const std::size_t quote = text.rfind('"');
        if (quote != std::string::npos)
            text.erase(quote);
    }
    if (text.empty())
        return text;
    return QDir::cleanPath(QFileInfo(QString::fromStdString(text)).absoluteFilePath()).toStdString();
}

std::string docString(int index)
{
    // The extension follows the selected device, and DoSave appends it to the title. Indexes
    // outside 0 to 6 give an empty string.
    if (index == 4)
        return "." + deviceDefaultExt();
    static const char* const parts[] = {"hex", "", "Hex", "Hex Files (*.hex)", ".hex", "Hex.Document", "Hex File"};
    return index >= 0 && index < 7 ? parts[index] : std::string();
}

CZelDocManager* docManager() { return g_manager; }
void setDocManager(CZelDocManager* manager) { g_manager = manager; }

// Returns the live record, so writing through the reference changes later loads and saves. Before
// the manager exists the start record is filled anew at each call, and values must not be expected
// to last from one call to the next.
FileRange& getLoadOptions()
{
    if (g_manager) {
        FileRange& range = g_manager->options();
        // Changes the shared record itself: with the option on, a caller that stores FILE_MEM_ALL
        // finds FILE_MEM_MAIN_CFG at the next call.
        if (optSeparateEepromLoad && range.memType == FILE_MEM_ALL)
            range.memType = FILE_MEM_MAIN_CFG;  // the main buffer without the EEPROM area
        return range;
    }
    static FileRange startRange;
    initLoadParams(startRange);
    return startRange;
}

EditorHooks& editorHooks()
{
    // A local static is built at first use, so other files may fill the hooks during static
    // initialisation, whatever their order.
    static EditorHooks hooks;
    return hooks;
}

// --- the document -------------------------------------------------------------

CZelDoc::CZelDoc(QObject* parent) : QObject(parent) {}

void CZelDoc::SetTitle(const std::string& title)
{
    m_title = title;
    if (m_frame)
        m_frame->updateTitle();
}

void CZelDoc::SetPathName(const std::string& path, bool addToRecent)
{
    // An empty path clears only the path. The title stays, and nothing goes to the recent list.
    if (path.empty()) {
        m_path.clear();
        return;
    }
    m_path = path;
    SetTitle(fileNameOf(path));
    if (addToRecent)
        if (ZelApp* app = zelApp())
            app->recentFiles().add(path);
}

void CZelDoc::UpdateAllViews()
{
    if (m_frame)
        m_frame->updateViews();
}

// A negative result means failure. Saving works in every mode, while loading in console mode
// returns 0, so the caller goes on to take over the name as after a real load.
int CZelDoc::Serialize(bool storing, const std::string& path)
{
    IProgrammerSession& session = programmerSession();
    if (storing)
        return session.saveFile(path, getLoadOptions());
    if (g_consoleMode)
        return 0;  // a named file becomes the reload file instead
    FileRange& range = getLoadOptions();
    const int result = session.loadFile(path, range);
    // The main view marks the loaded block when it is a real view.
    if (UiBridge* bridge = uiBridge())
        bridge->send(Receiver::MainView, BridgeMsg{UM_BUFFER_LOADED, range.from, static_cast<intptr_t>(range.to), {}, 0});
    return result;
}

// Clears the name and the modified flag but does not touch the buffers.
bool CZelDoc::OnNewDocument()
{
    m_title.clear();
    m_path.clear();
    m_modified = false;
    UpdateAllViews();
    setViewWidths();
    if (m_frame)
        m_frame->updateTitle();
    return true;
}

bool CZelDoc::OnOpenDocument(const std::string& path)
{
    // A failed load leaves the document as it was, so that a later Save
    // cannot write the buffers over the file that did not load.
    if (Serialize(false, path) < 0)
        return false;
    m_modified = false;
    return true;
}

bool CZelDoc::OnSaveDocument(const std::string& path)
{
    // The file layer writes a temporary file and renames it over the
    // target; a failure is reported there and leaves the old file.
    if (Serialize(true, path) < 0)
        return false;
    m_modified = false;
    return true;
}

bool CZelDoc::DoSave(bool saveAs)
{
    std::string path = m_path;
    if (saveAs || path.empty()) {
        CZelDocManager* manager = docManager();
        if (!manager)
            return false;
        // A document never saved gets a proposed name: title "demo" with device extension ".bin"
        // gives "demo.bin".
        if (path.empty())
            path = m_title + docString(4);
        if (!manager->DoPromptFileName(path, false, m_frame))
            return false;
    }
    if (!OnSaveDocument(path))
        return false;
    // The new name is taken over only after the file has been written, so a failed save under
    // another name keeps the old one.
    SetPathName(path);
    return true;
}

// True means the caller may go on and drop the present data. "No" also gives true, while Cancel, a
// closed box, a cancelled file prompt or a failed save gives false.
bool CZelDoc::SaveModified()
{
    if (!m_modified || g_consoleMode)
        return true;
    const std::string name = m_title.empty() ? std::string("Untitled") : m_title;
    char text[512];
    // snprintf cuts a long title so that the text fits into 511 bytes and its terminator.
    std::snprintf(text, sizeof text, translateFormat("Save changes to %s?"), name.c_str());
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tavik Quillon"), QString::fromUtf8(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_frame);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return DoSave(false);
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool CZelDoc::CanCloseFrame()
{
    // Comes before the save question, so a save started from it covers the whole device and not a
    // range left by an earlier load.
    resetSaveOptions();
    if (g_consoleMode)
        return true;  // nothing is asked and nothing saved in hidden runs
    return SaveModified();
}

QWidget* CZelDoc::getMainView() const { return m_frame ? m_frame->view(0) : nullptr; }
QWidget* CZelDoc::getSecondView() const { return m_frame ? m_frame->view(1) : nullptr; }
QWidget* CZelDoc::getActiveEditor() const { return m_frame ? m_frame->activeEditor() : nullptr; }

// The views' editors' exchangers (the PLM editor's is its own); while a row
// holds no real view, the buffer layer's.
IDataExch* CZelDoc::getMainExch() const
{
    // Both a missing editor and an editor without an exchanger fall back to buffer 0, so a caller
    // gets the buffer layer's exchanger in either case.
    CHexWnd* editor = rowEditor(getMainView());
    return editor && editor->core().dataExch() ? editor->core().dataExch() : getExch(0);
}

IDataExch* CZelDoc::getSecondExch() const
{
    // Unlike the main view, a missing second view gives null, and callers have to test for it.
    if (!getSecondView())
        return nullptr;
    CHexWnd* editor = rowEditor(getSecondView());
    return editor && editor->core().dataExch() ? editor->core().dataExch() : getExch(1);
}

IDataExch* CZelDoc::getActiveExch() const
{
    QWidget* editor = getActiveEditor();
    if (!editor)
        return nullptr;
    QWidget* second = getSecondView();
    // The active widget can be the editor inside the second view or that view itself. Anything
    // else counts as the main side.
    bool isSecond = second && (editor == rowEditor(second) || editor == second);
    return isSecond ? getSecondExch() : getMainExch();
}

void CZelDoc::resetSaveOptions()
{
    FileRange& range = getLoadOptions();
    const uint32_t size = getDeviceSize();
    range.from = 0;
    // The end is inclusive: size 0x10000 gives 0xFFFF. Size 0 is kept at 0, because subtracting 1
    // would wrap round to 0xFFFFFFFF.
    range.to = size ? size - 1 : 0;
    range.offset = 0;
    range.init = 1;
    range.memType = FILE_MEM_ALL;
}

void CZelDoc::setRangeFromSelection()
{
    CHexWnd* editor = rowEditor(getMainView());
    if (!editor)
        return;
    FileRange& range = getLoadOptions();
    // When the editor returns no block, the record keeps its present range.
    if (auto r = editor->core().blockFileRange(range))
        range = *r;
}

void CZelDoc::setViewWidths()
{
    // Fuse-map and PLM editors never get short cells.
    if (devCtx().devClass >= 8)
        return;
    // For device class 2 the second editor is brought to two-byte cells. The command is sent only
    // when the width differs, so a correct view is left alone.
    if (CHexWnd* second = rowEditor(getSecondView()); second && devCtx().devClass == 2)
        if (second->core().getBytesPerCell() != 2)
            second->onCommand(ID_SHORT);
    if (CHexWnd* main = rowEditor(getMainView())) {
        // Bit 4 of the display mode selects two-byte cells: mode 6 gives words, mode 3 gives
        // bytes.
        const bool word = (getDisplayMode() & 4) != 0;
        if (main->core().getBytesPerCell() != (word ? 2 : 1))
            main->onCommand(word ? ID_SHORT : ID_BYTE);
    }
}

void CZelDoc::showCheckSum(const std::string& caption, uint32_t from, uint32_t to, IDataExch* exch)
{
    char text[512];
    // The sum is padded to four hex digits, so 0x2a shows as 002a.
    std::snprintf(text, sizeof text, "%s %04x", caption.c_str(), bufSum16(from, to, exch));
    MessageBoxRecord record{text, 0, 128};
    // The record lives on this function's stack, so the message has to be sent and handled before
    // the return; a posted one would arrive with a dead pointer.
    sendFrame(UM_MESSAGE_BOX, 0, reinterpret_cast<intptr_t>(&record));
}

void CZelDoc::showCrc32(const std::string& caption, uint32_t from, uint32_t to, IDataExch* exch)
{
    char text[512];
    // Eight digits with leading zeros, so 0x1a2b shows as 00001a2b.
    std::snprintf(text, sizeof text, "%s %08x", caption.c_str(), bufCrc32(from, to, exch));
    MessageBoxRecord record{text, 0, 128};
    sendFrame(UM_MESSAGE_BOX, 0, reinterpret_cast<intptr_t>(&record));
}
