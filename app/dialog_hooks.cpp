/*
 * Keeps one shared hook table, built on first use and reset by assigning a fresh one.
 */
#include "app/dialog_hooks.h"

#include "common/trace_log.h"

DialogHooks& dialogHooks()
{
    static DialogHooks hooks;
    return hooks;
}

void resetDialogHooks() { dialogHooks() = DialogHooks(); }

void traceMissingDialog(const char* name) { g_traceLog.printf("dialog hook %s missing\n", name); }
