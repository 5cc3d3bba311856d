/*
 * Fills the hook tables through which the engine, the document and the autoprogramming code open
 * their dialogs. The hooks build a dialog when they are called, run it modally and, where the
 * caller needs an answer, turn the result into a bool, with 1 standing for OK. The tables are
 * shared and hold plain callables, so whatever a hook refers to must still exist when the hook is
 * called.
 */
#include "app/dialog_install.h"

#include "app/about_dlg.h"
#include "app/dialog_hooks.h"
#include "app/op_thread.h"
#include "app/options_dlg.h"
#include "app/ui_bridge.h"
#include "app/zel_doc.h"
#include "autoprog/autoprog_adv.h"
#include "autoprog/autoprog_device.h"
#include "autoprog/autoprog_dialog.h"
#include "autoprog/edit_param_script.h"
#include "autoprog/option_snapshot.h"
#include "buffers/device_context.h"
#include "common/run_mode.h"
#include "common/trace_log.h"
#include "common/um_codes.h"
#include "devdb/gui/edit_params.h"
#include "devdb/gui/select_chip.h"
#include "engine/engine_hooks.h"
#include "engine/gui/dialog_runner_gui.h"
#include "engine/gui/small_dlgs.h"
#include "platform/codepage.h"
#include "script/script.h"
#include "ui/ui_helpers.h"

bool dialogLinkFree() { return operationThread().isIdle() && !CScript::instance().isBusy(); }

void installWindowDialogs()
{
    // The engine keeps only the address of the runner, so the object must outlive this function.
    // Being static, it is built on the first call and reused by a later one.
    static CDialogRunner runner(dialogLinkFree);
    engineHooks().dialogRunner = &runner;

    DialogHooks& d = dialogHooks();
    d.chipDialog = [](QWidget* parent) {
        CSelectChipAdv dlg(parent);
        return RunModal(dlg) == 1;
    };
    d.paramsDialog = [](QWidget* parent, const std::string& deviceName) {
        CEditParams dlg(utf8ToCp1251(deviceName), true, parent);
        return RunModal(dlg) == 1;
    };
    d.autoprogDialog = [](QWidget* parent) {
        CAutoProgDialog dlg(parent);
        RunModal(dlg);
    };
    d.autoprogAdvDialog = [](QWidget* parent) {
        CAutoprogAdv dlg(nullptr, parent);
        // The receiver refers to the dialog on this stack frame, so it has to be unregistered
        // before the lambda returns. One pointer serves both steps, which keeps them paired.
        UiBridge* bridge = uiBridge();
        if (bridge)
            bridge->registerReceiver(Receiver::AutoprogAdv, [&dlg](const BridgeMsg& msg) {
                return dlg.onBridgeMessage(msg.code, msg.wParam, msg.lParam);
            });
        RunModal(dlg);
        if (bridge)
            bridge->unregisterReceiver(Receiver::AutoprogAdv);
    };
    d.optionSnapshotSave = [] { optionSnapshot().save(); };
    d.optionSnapshotRestore = [] {
        // Restoring comes first because both values of the message below are read after it.
        optionSnapshot().restore();
        // The views follow the restored device.
        postFrame(UM_CHIP_CHANGED, static_cast<uintptr_t>(optionSnapshot().devIndex()), devCtx().devIndex);
    };
    // The caller owns the returned dialog; the document deletes it after the self test.
    d.abortDialog = [](QWidget* parent) -> QDialog* { return new AbortDlg(parent); };
    d.optionsDialog = runOptionsDialog;
    // A load action's file: its own record and path, through the manager's dialog.
    autoprogHooks().editLoadFile = [](FileRange& range, std::string& path, bool jedec) {
        CZelDocManager* manager = docManager();
        if (g_consoleMode || !manager) {
            g_traceLog.printf("autoprog: no file dialog for the load action\n");
            return false;
        }
        return manager->DoPromptFileName(path, true, GetModalParent(), range, jedec);
    };
    d.aboutBox = [](QWidget* parent, const std::string& text, const std::string& links) {
        if (g_consoleMode) {
            traceMissingDialog("aboutBox");
            return;
        }
        CAboutDlg dlg(text, links, parent);
        RunModal(dlg);
    };

    AutoprogHooks& a = autoprogHooks();
    a.editReadParams = [](const std::string& caption, std::string& from, std::string& to) {
        // The dialog edits copies, so a cancel leaves the caller's from and to as they were.
        std::vector<std::string> texts = {from, to};
        CReadParamsDlg dlg(texts, caption, 212, GetModalParent());
        if (RunModal(dlg) != 1)
            return false;
        from = texts[0];
        to = texts[1];
        return true;
    };
    a.editEncryptFile = [](std::string& path) {
        CFileNameDlg dlg(path, GetModalParent());
        return RunModal(dlg) == 1;
    };
    a.editDeviceParams = [](CDeviceParamCommand& action, const std::string& deviceName) {
        EditParamScrptDlg dlg(action, deviceName, GetModalParent());
        RunModal(dlg);
    };
}
