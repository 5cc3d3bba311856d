/*
 * Loads key or encrypt files, edits the configuration and starts its write. The file chooser and
 * the dialogs come from engineHooks, and the editor works on a row model that is stored only on
 * OK.
 */
#include "engine/config_cmds.h"

#include <string>

#include "buffers/device_context.h"
#include "common/file_helpers.h"
#include "devdb/config_desc.h"
#include "engine/dialog_runner.h"
#include "engine/engine_context.h"
#include "engine/engine_hooks.h"
#include "engine/misc_write.h"

int cmdLoadKeys()
{
    const DeviceContext& d = devCtx();
    const bool keys = d.devClass == 2;
    FileChoice choice;
    if (keys)
        choice = {"key", "Secure keys (*.key)|*.key||"};
    else
        choice = {"enc", "Encrypt File (*.enc)|*.enc|All files(*.*)|*.*||"};
    std::string path;
    if (!engineHooks().chooseFile(choice, path))
        return -1;
    // For encrypt arrays the count follows the device: encUnits of 4 asks for 64.
    const std::size_t count = keys ? 16 : static_cast<std::size_t>(d.encUnits) * 16;
    return loadEncryptFile(path, count) == 0 ? 0 : -1;
}

int cmdConfiguration()
{
    IDialogRunner* runner = engineHooks().dialogRunner;
    // Without a runner the command does nothing and still counts as a success.
    if (!runner)
        return 0;
    ConfigRowModel model;
    const bool deviceCode = (devCtx().inio & 4) != 0;
    if (deviceCode)
        buildDeviceCodeRows(model);
    else
        buildConfigRows(model);
    // Must come before the editor runs, since any answer but OK restores this copy.
    saveConfigCopy();
    const int answer = deviceCode ? runner->runDeviceCodeEditor(model) : runner->runConfigEditor(model);
    if (answer == DLG_OK)
        storeConfigRows(model);
    else
        restoreConfigCopy();
    return 0;
}

int programConfig(bool interactive) { return miscwr(MISC_CONFIG, engineCtx().configSel.data(), interactive); }
