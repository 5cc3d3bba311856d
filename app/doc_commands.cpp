// The document's command routing and its enable rules.
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

#include "app/editor_wiring.h"
#include "editors/gui/hex_view.h"
#include "editors/gui/hex_wnd.h"
#include "app/dialog_hooks.h"
#include "app/file_prompt.h"
#include "app/main_frame.h"
#include "app/op_modal.h"
#include "app/op_thread.h"
#include "app/programmer_session.h"
#include "app/script_host.h"
#include "app/ui_bridge.h"
#include "app/zel_app.h"
#include "app/zel_doc.h"
#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/atomic_file.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "devdb/ext_base.h"
#include "platform/settings_backend.h"

#include <QDialog>

namespace {

using LayerCall = void (IProgrammerSession::*)();

// The lambda keeps just the member pointer and asks for the session when it runs, so a caller must
// not expect the operation to be finished when queue returns.
void queue(LayerCall call)
{
    PostOperation([call] { (programmerSession().*call)(); });
}

std::string deviceExt()
{
    const ExtRecord* record = getExtRecord();
    return record && !record->ext.empty() ? record->ext : std::string("hex");
}

// The device's extension appears in the label and in the pattern: with "eep" the text starts with
// "Hex files(*.eep)|*.eep|". The bars separate label and pattern, and the double bar ends the
// list.
std::string eepromFilter()
{
    const std::string ext = deviceExt();
    char text[256];
    std::snprintf(text, sizeof text, "Hex files(*.%s)|*.%s|All Files(*.*)|*.*||", ext.c_str(), ext.c_str());
    return text;
}

// The callers use path only after true; on false they treat the prompt as cancelled.
bool ask(bool open, const std::string& filter, const std::string& ext, const std::string& initial, QWidget* parent,
         std::string& path)
{
    FilePrompt prompt;
    prompt.open = open;
    prompt.filter = filter;
    prompt.defaultExt = ext;
    prompt.initialName = initial;
    prompt.parent = parent;
    return promptFileName(prompt, path);
}

constexpr const char* kDefaultUpdatesUrl = "https://www.ardo.example/download";

} // namespace

// The result says whether the id belongs to the recent device range 1064 to 1084, not whether the
// device was selected. An entry whose device is no longer found shows a warning and still returns
// true.
bool CZelDoc::onRecentDevice(int id)
{
    if (id < 1064 || id > 1084)
        return false;
    IProgrammerSession& session = programmerSession();
    std::string name;
    const int index = session.recentChipIndex(id, name);
    if (index < 0) {
        char text[256];
        std::snprintf(text, sizeof text, translateFormat("Unknown device: %s"), name.c_str());
        hooks().showBox(text, MB_ICONWARNING);
        return true;
    }
    // Device 0 is a device like any other.
    devCtx().devIndex = index;
    session.settip(true);
    // Both values carry the new index here, whereas chipDialog sends the previous index first.
    postFrame(UM_CHIP_CHANGED, static_cast<uintptr_t>(index), index);
    return true;
}

// True means the id was taken, even if nothing could be done for it; false leaves it to the
// caller. Recent device ids give false here because onRecentDevice handles them. Device operations
// in the first group go through queue, while the session calls in the second run directly on the
// calling thread.
bool CZelDoc::onCommand(int id)
{
    IProgrammerSession& session = programmerSession();
    switch (id) {
    // --- queued on the operation thread ---
    case 32786: queue(&IProgrammerSession::cmdReadDevice); return true;
    case 32773: queue(&IProgrammerSession::cmdProgramDevice); return true;
    case 32774: queue(&IProgrammerSession::cmdCompareDevice); return true;
    case 32775: queue(&IProgrammerSession::cmdBlankCheck); return true;
    case 32776: queue(&IProgrammerSession::cmdDataFitCheck); return true;
    case 32780: queue(&IProgrammerSession::cmdIdents); return true;
    case 57664: queue(&IProgrammerSession::cmdAbout); return true;
    // --- on the UI thread ---
    case 32778: session.cmdErase(); return true;
    case 32777: session.cmdProgramSecret(); return true;
    case 32812: session.cmdProgramProtect(); return true;
    case 32811: session.cmdProgramEncrypt(); return true;
    case 32820: session.cmdConfiguration(); return true;
    case 32916: {
        if (!dialogHooks().abortDialog) {
            traceMissingDialog("abortDialog");
            return true;
        }
        // The hook hands over ownership, so the dialog is deleted here after RunOperationModal
        // returns. A null result skips the self test.
        QDialog* dialog = dialogHooks().abortDialog(m_frame);
        if (dialog) {
            RunOperationModal(dialog, [] { return programmerSession().cmdSelfTest(); });
            delete dialog;
        }
        return true;
    }
    case kIdRunScript:
        if (ZelApp* app = zelApp())
            app->runCommandLineScript();
        return true;
    case kIdScriptFinished:
        if (ZelApp* app = zelApp())
            app->onScriptFinished();
        return true;
    case 32795:
    case 32797: optionsDialog(); return true;
    case 32798: chipDialog(); return true;
    case 32799: session.setBaudRate(115200); return true;
    case 32800: session.setBaudRate(57600); return true;
    case 32801: session.setBaudRate(19200); return true;
    case 32802: session.setBaudRate(9600); return true;
    case 32815:
        session.cmdLoadKeys();
        UpdateAllViews();
        return true;
    case 32816: saveKeyBuffer(true); return true;
    case 32813: loadEncryptArray(); return true;
    case 32814: saveKeyBuffer(false); return true;
    case 32783: paramsDialog(); return true;
    case 32781: autoprogramming(); return true;
    case 32911: runScript(); return true;
    case 32909: sendFrame(UM_RUN_AUTOPROG); return true;
    case 32827: setLanguage(1); return true;
    case 32828: setLanguage(0); return true;
    case 32860:
        if (QWidget* second = getSecondView()) {
            QWidget* main = getMainView();
            QWidget* active = getActiveEditor();
            // The active widget may be the row or the editor inside it, so both are compared. When
            // neither matches, including when there is no active editor, the focus goes to the
            // second view; without a second view nothing happens.
            bool inSecond = active && (active == second || active == rowEditor(second));
            QWidget* target = inSecond ? main : second;
            if (target)
                target->setFocus();
        }
        return true;
    case 32837: initBuffer(); return true;
    case 32840:
        showCheckSum(translate("Check summ for all data:"), 0, getDeviceSize(), getMainExch());
        return true;
    case 57601: {
        // The reset comes before the prompt, so it takes effect even when the user cancels.
        resetSaveOptions();
        std::string path;
        if (docManager() && docManager()->DoPromptFileName(path, true, m_frame))
            if (ZelApp* app = zelApp())
                app->OpenDocumentFile(path);
        return true;
    }
    case 57603:
        resetSaveOptions();
        DoSave(false);
        return true;
    case 57604:
        resetSaveOptions();
        DoSave(true);
        return true;
    case 32784: loadEeprom(); return true;
    case 32785: saveEeprom(); return true;
    case 1085: setViewWidths(); return true;
    case 32857:
    case 32858:
        // With a devClass of 8 or more the command does nothing, but it still counts as taken.
        if (devCtx().devClass < 8)
            editorCommand(id);
        return true;
    case 57607: case 57609: case 32838: case 32839: case 32862: case 32863:
    case 32865: case 32866: case 32869: case 32870: case 32872: case 32843:
        // Only 32838 depends on the device class; the other ids of this group reach the editor for
        // every class.
        if (id != 32838 || devCtx().devClass < 8)
            editorCommand(id);
        return true;
    case 32879: openUpdatesPage(); return true;
    // These ids are claimed without an action, so the caller does not see them as unknown.
    case 32771: case 32782: case 32794: case 32833: case 32834:
        return true;
    default:
        break;
    }
    // The offset in the range is the port number: 1093 selects COM entry 3. This range stores its
    // choice through selectComPort and passes -1 to openPort, while the next one passes the number
    // itself, so 1110 opens port 3. In both, the link kind is set before the port is opened and
    // the link is reset last.
    if (id >= 1090 && id <= 1106) {
        session.selectComPort(id - 1090);
        session.setLinkUsbCom(1);
        session.openPort(-1);
        session.resetLinkAndNotify();
        return true;
    }
    if (id >= 1107 && id <= 1122) {
        session.setLinkUsbCom(0);
        session.openPort(id - 1107);
        session.resetLinkAndNotify();
        return true;
    }
    return false;
}

// Without an active editor or an installed hook the command is dropped silently. The hook set by
// installEditorHooks passes it on to CHexWnd::documentCommand.
void CZelDoc::editorCommand(int id)
{
    QWidget* editor = getActiveEditor();
    if (editor && editorHooks().command)
        editorHooks().command(editor, id);
}

// Three answers are possible: enabled, disabled, or no value when the id has no rule here. The
// checked pointer may be null, and its target is written only for ids with a check state, so the
// caller should set a default before the call.
std::optional<bool> CZelDoc::query(int id, bool* checked) const
{
    IProgrammerSession& session = programmerSession();
    if ((id >= 1064 && id <= 1084) || id == 32776 || id == 32777 || id == 32778 || id == 32780 || id == 32784 ||
        id == 32785 || id == 32811 || id == 32812 || (id >= 32813 && id <= 32819) || id == 32820 || id == 57607)
        return session.isCmdEnabled(id);
    switch (id) {
    case 32829:
        if (checked)
            *checked = getSecondView() != nullptr;
        return session.isCmdEnabled(id);
    case 32907:
        if (checked)
            *checked = optPersistentBlock != 0;
        return true;
    case 32908:
        if (checked)
            *checked = DontUseMouseSel != 0;
        return true;
    case 57609:
        return true;
    default:
        break;
    }
    if (id == 32905 || id == 32914 || (id >= 32846 && id <= 32856)) {
        QWidget* editor = getActiveEditor();
        if (editor && editorHooks().query)
            return editorHooks().query(editor, id, checked);
        // Reached when there is no editor or no query hook; the command is then enabled by the
        // mere presence of an editor.
        return editor != nullptr;
    }
    return std::nullopt;
}

// Both kinds write from the start of the same secondMem buffer; the flag changes just the
// extension and the filter of the prompt.
void CZelDoc::saveKeyBuffer(bool securityKeys)
{
    const std::string ext = securityKeys ? "key" : "enc";
    const std::string filter = securityKeys ? "Encrypt File (*.key)|*.key||" : "Encrypt File (*.enc)|*.enc||";
    std::string path;
    if (!ask(false, filter, ext, {}, m_frame, path))
        return;
    const DeviceContext& dev = devCtx();
    // A device of class 2 writes a fixed 16 bytes. Other classes write 16 bytes per encryption
    // unit, so encUnits of 4 gives 64.
    const std::size_t count = dev.devClass == 2 ? 16 : static_cast<std::size_t>(dev.encUnits) * 16;
    // Through a temporary file: a failed or short write leaves the old file.
    AtomicFileWriter out;
    FILE* stream = out.open(path);
    if (!stream) {
        reportCantOpen(path);
        return;
    }
    if (std::fwrite(dev.secondMem.data(), 1, count, stream) != count) {
        out.discard();
        fileError(4);
        return;
    }
    // Buffered data can still fail to reach the disk after fwrite has accepted it, so the result
    // of the commit needs its own check.
    if (!out.commit())
        fileError(4);
}

void CZelDoc::loadEncryptArray()
{
    std::string path;
    // The second argument is the array's size in bytes, 16 for each unit. The views are refreshed
    // below even after a cancel.
    if (ask(true, "Encrypt File (*.enc)|*.enc|All files(*.*)|*.*||", "enc", {}, m_frame, path))
        loadEncryptFile(path, static_cast<std::size_t>(devCtx().encUnits) * 16);
    UpdateAllViews();
}

void CZelDoc::saveEeprom()
{
    const std::string ext = deviceExt();
    std::string path;
    if (!ask(false, eepromFilter(), ext, {}, m_frame, path))
        return;
    // The full path: the current directory stays as it was.
    const std::string name = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    IProgrammerSession& session = programmerSession();
    // The name is remembered only when the save succeeded; a negative result keeps the previous
    // one, which loadEeprom offers as its initial name.
    if (session.saveEepromFile(name) >= 0)
        session.setEepromFileName(name);
}

void CZelDoc::loadEeprom()
{
    IProgrammerSession& session = programmerSession();
    std::string path;
    // The prompt starts with the EEPROM file used last. The chosen path is made absolute before it
    // is stored, so the remembered name does not depend on the current directory.
    if (ask(true, eepromFilter(), "*." + deviceExt(), session.getEepromFileName(), m_frame, path)) {
        const std::string name = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
        if (session.loadEepromFile(name) >= 0)
            session.setEepromFileName(name);
    }
    UpdateAllViews();
}

void CZelDoc::runScript()
{
    std::string path;
    if (!ask(true, "Script Fiele (*.js)|*.js|All files(*.*)|*.*||", "js", {}, m_frame, path))
        return;
    if (!dialogHooks().scriptWindow) {
        traceMissingDialog("scriptWindow");
        return;
    }
    // The message filter and the cleared optPrgConf apply while the script window is open. The
    // window runs modally, so the lines after the call execute once it has closed. optPrgConf gets
    // its earlier value back, while the filter level is set to 0 whatever it was before.
    g_msgFilterLevel = 1;
    const int kept = optPrgConf;
    optPrgConf = 0;
    dialogHooks().scriptWindow(m_frame, path);
    optPrgConf = kept;
    g_msgFilterLevel = 0;
}

void CZelDoc::chipDialog()
{
    if (!dialogHooks().chipDialog) {
        traceMissingDialog("chipDialog");
        return;
    }
    IProgrammerSession& session = programmerSession();
    // The dialog works on the current device itself, so the index must be taken before it opens. A
    // cancel puts this index back and runs settip again.
    const int kept = devCtx().devIndex;
    if (dialogHooks().chipDialog(m_frame)) {
        session.rememberCurrentChip();
    } else {
        devCtx().devIndex = kept;
        session.settip(false);
    }
    // Posted after OK and after a cancel alike, with the old index first and the current one
    // second. After a cancel the two are equal.
    postFrame(UM_CHIP_CHANGED, static_cast<uintptr_t>(kept), devCtx().devIndex);
}

void CZelDoc::optionsDialog()
{
    if (!dialogHooks().optionsDialog) {
        traceMissingDialog("optionsDialog");
        return;
    }
    // The dialog writes straight into the frame's options, so everything below acts on the new
    // values. A cancel or a missing frame ends here, before the port and the views are touched.
    if (!m_frame || !dialogHooks().optionsDialog(m_frame, m_frame->options()))
        return;
    IProgrammerSession& session = programmerSession();
    if (!optSeparateEepromLoad)
        session.setEepromFileName({});
    session.openPort(-1);
    session.resetLinkAndNotify();
    UpdateAllViews();
    // The views are looked up after this call, not before it, so the layout work goes to the rows
    // as they stand after the rebuild. The casts skip a row that is not a CHexView.
    m_frame->rebuildViews();
    if (auto* main = qobject_cast<CHexView*>(getMainView()))
        main->recalcLayout();
    m_frame->buildMenu();
    if (auto* second = qobject_cast<CHexView*>(getSecondView()))
        second->recalcLayout();
}

void CZelDoc::paramsDialog()
{
    if (!dialogHooks().paramsDialog) {
        traceMissingDialog("paramsDialog");
        return;
    }
    const std::string name = m_frame ? m_frame->currentDeviceName() : std::string();
    // Anything but OK makes the session restore the parameters, because the dialog may have
    // changed them. Without a frame the device name is empty.
    if (!dialogHooks().paramsDialog(m_frame, name))
        programmerSession().restoreParams();
}

void CZelDoc::autoprogramming()
{
    DialogHooks& dialogs = dialogHooks();
    // The option alone picks the dialog: if the advanced one is not installed, the simple one does
    // not step in for it.
    if (optAutoprogAdv) {
        if (!dialogs.autoprogAdvDialog) {
            traceMissingDialog("autoprogAdvDialog");
            return;
        }
        // Save and restore enclose the dialog, whose device changes are thereby undone when it
        // closes. The test for a missing dialog stands before the save, so a snapshot is not taken
        // without its restore step being reached.
        if (dialogs.optionSnapshotSave)
            dialogs.optionSnapshotSave();
        dialogs.autoprogAdvDialog(m_frame);
        if (dialogs.optionSnapshotRestore)
            dialogs.optionSnapshotRestore();
    } else if (dialogs.autoprogDialog) {
        dialogs.autoprogDialog(m_frame);
    } else {
        traceMissingDialog("autoprogDialog");
    }
}

void CZelDoc::initBuffer()
{
    if (IDataExch* main = getMainExch())
        main->clear();
    const DeviceContext& dev = devCtx();
    // The second buffer is cleared when the device has an additional area, or for class 2 when
    // pref196Security is set. In other cases its contents stay.
    if (programmerSession().hasAdditionalArea() || (dev.devClass == 2 && pref196Security))
        if (IDataExch* second = getExch(1))
            second->clear();
    UpdateAllViews();
}

void CZelDoc::openUpdatesPage()
{
    std::string url = kDefaultUpdatesUrl;
    // A stored address replaces the built-in one only if it is not empty; without an application
    // object the built-in one is used.
    if (ZelApp* app = zelApp())
        if (std::optional<std::string> stored = readSetting(app->settings(), "", "updatesUrl", kSettingReadCap))
            if (!stored->empty())
                url = *stored;
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}
