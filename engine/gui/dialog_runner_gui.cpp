/*
 * Answers the engine's dialog requests by building the matching dialog on the stack and running it
 * modally. Each request tests for a hidden run first, so no widget is created in those modes. The
 * dialogs work on the caller's rows, model or selection, and the result is the dialog's own code.
 */
#include "engine/gui/dialog_runner_gui.h"

#include "common/run_mode.h"
#include "engine/gui/config_dlg.h"
#include "engine/gui/selection_dlgs.h"
#include "ui/ui_helpers.h"

namespace {
bool hiddenRun() { return g_consoleMode || g_scanMode; }
} // namespace

CDialogRunner::CDialogRunner(std::function<bool()> linkFree) : m_linkFree(std::move(linkFree)) {}

// The observer has to come first, because RunModal returns only after the dialog has ended.
int CDialogRunner::run(QDialog& dialog)
{
    if (m_observer)
        m_observer(dialog);
    return RunModal(dialog);
}

int CDialogRunner::runSelectDialog(std::vector<SelectionRow>& rows)
{
    if (hiddenRun())
        return DLG_CANCEL;
    CSelectDlg dlg(rows, GetModalParent());
    return run(dlg);
}

int CDialogRunner::runEraseDialog(int dialogId, const std::string& title, std::vector<SelectionRow>& rows,
                                  CBitSelection& selection)
{
    if (hiddenRun())
        return DLG_CANCEL;
    CEraseDlg dlg(dialogId, title, rows, selection, GetModalParent());
    return run(dlg);
}

int CDialogRunner::runSecretDialog(std::vector<SelectionRow>& rows, CBitSelection& selection)
{
    if (hiddenRun())
        return DLG_CANCEL;
    CSecrDlg dlg(rows, selection, GetModalParent());
    return run(dlg);
}

int CDialogRunner::runConfigEditor(ConfigRowModel& model)
{
    if (hiddenRun())
        return DLG_CANCEL;
    // The dialog gets its own copy of m_linkFree, so setLinkFree affects only editors opened
    // later.
    CConfigurationEditDlg dlg(model, m_linkFree, GetModalParent());
    return run(dlg);
}

int CDialogRunner::runDeviceCodeEditor(ConfigRowModel& model)
{
    if (hiddenRun())
        return DLG_CANCEL;
    CConf1801 dlg(model, m_linkFree, GetModalParent());
    return run(dlg);
}
