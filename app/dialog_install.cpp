#include "app/dialog_install.h"

#include "app/dialog_hooks.h"
#include "app/op_thread.h"
#include "engine/engine_hooks.h"
#include "engine/gui/dialog_runner_gui.h"
#include "engine/gui/small_dlgs.h"
#include "script/script.h"

bool dialogLinkFree() { return operationThread().isIdle() && !CScript::instance().isBusy(); }

void installWindowDialogs()
{
    static CDialogRunner runner(dialogLinkFree);
    engineHooks().dialogRunner = &runner;

    DialogHooks& d = dialogHooks();
    d.abortDialog = [](QWidget* parent) -> QDialog* { return new AbortDlg(parent); };
}
