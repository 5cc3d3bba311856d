/*
 * Gives the script layer its default route to the device database, the link and the engine, and
 * holds the replaceable device, the hooks and the current command name in file-scope state.
 * Callers reach them through scriptDevice() and scriptExecHooks(), so a replacement takes effect
 * at the next lookup. The mutex guards only the command name; the device pointer and the hooks are
 * plain variables, to be changed while no script is using them.
 */
#include "script/script_exec_env.h"

#include <mutex>

#include "buffers/device_context.h"
#include "common/file_helpers.h"
#include "devdb/chip_text.h"
#include "devdb/dev_library.h"
#include "devdb/par_base.h"
#include "devdb/settip.h"
#include "engine/compare.h"
#include "engine/device_ops.h"
#include "engine/status_out.h"
#include "engine/transfers.h"
#include "link/link_context.h"
#include "script/decomp_prog.h"
#include "script/prog_exe.h"
#include "script/script.h"
#include "script/script_value.h"

namespace {

class DefaultScriptDevice : public IScriptDevice {
public:
    int findDevice(const std::string& name) override
    {
        // A name that fails this check is not searched for and gets the same -1 as an unknown one.
        if (!isValidDeviceName(name))
            return -1;
        int index = -1;
        return findDevRecord(name.c_str(), &index) ? index : -1;
    }

    void selectDevice(int index) override
    {
        // The index is stored first because settip is not given it as an argument.
        devCtx().devIndex = index;
        settip(true);
    }

    void organization(int& size, int& width) override
    {
        // Both outputs are set first, so they are defined even when the current index has no
        // record.
        size = width = 0;
        if (const DevRecord* record = devRecordAt(devCtx().devIndex))
            chipOrganization(*record, size, width);
    }

    std::string paramsToText() override
    {
        std::string text;
        ::paramsToText(text, false);
        return text;
    }

    // The :: reaches the free function; without it the member would call itself without end.
    void paramsFromText(const std::string& text) override { ::paramsFromText(text); }
    void markParamsChanged() override { g_link.no_par = 1; }
    bool versionKnown() override { return g_link.g_versionKnown != 0; }

    int loadEncryptFile(const std::string& path, std::size_t count) override
    {
        return ::loadEncryptFile(path, count);
    }

    int compareRange(uint32_t from, uint32_t end) override
    {
        notifyOpStart();
        DiffList dl;
        std::string title = "Compare ROM";
        const int r = compareMain(dl, from, end, title);
        opResult(title, r);
        return r;
    }

    int dataFitRange(long from, long end) override { return dataFitCheck(from, end); }
    int writeRange(uint32_t from, uint32_t end) override { return writeMainRange(from, end); }
};

DefaultScriptDevice g_defaultDevice;
IScriptDevice* g_device = nullptr;

ScriptExecHooks makeHooks()
{
    ScriptExecHooks h;
    // The runner is looked up when the hook is called, so building g_hooks during static
    // initialisation does not create the runner or its thread.
    h.stopScript = [] { CScript::instance().stop(); };
    h.scriptCommandChanged = [](const std::string&) {};
    h.sendDecomp = [](quintptr, unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; };
    return h;
}

ScriptExecHooks g_hooks = makeHooks();

std::mutex g_commandMutex;
std::string g_scriptCommand;  // guarded by g_commandMutex

}  // namespace

IScriptDevice& scriptDevice()
{
    return g_device ? *g_device : g_defaultDevice;
}

void setScriptDevice(IScriptDevice* device)
{
    // Only the pointer is kept: the caller owns the device and must keep it alive until it is
    // replaced or reset.
    g_device = device;
}

ScriptExecHooks& scriptExecHooks()
{
    return g_hooks;
}

void resetScriptExecHooks()
{
    g_hooks = makeHooks();
}

void setScriptCommandName(const std::string& name)
{
    {
        std::lock_guard lock(g_commandMutex);
        g_scriptCommand = name;
    }
    // Called after the lock is released, so the hook may itself call scriptCommandName() without a
    // deadlock.
    if (g_hooks.scriptCommandChanged)
        g_hooks.scriptCommandChanged(name);
}

std::string scriptCommandName()
{
    std::lock_guard lock(g_commandMutex);
    return g_scriptCommand;
}

void resetScriptExecState()
{
    resetScriptExecHooks();
    g_device = nullptr;
    {
        std::lock_guard lock(g_commandMutex);
        g_scriptCommand.clear();
    }
    progExe().reset();
    decompProg().reset();
}
