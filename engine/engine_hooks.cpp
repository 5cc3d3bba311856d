/*
 * Keeps the engine's replaceable hooks and the two editor formats, and ties the engine to the
 * layers below it. The hooks start with defaults that need no user interface. installEngineHooks
 * puts engine functions into the hook tables of the other layers, which then reach requests,
 * tables and results through them.
 */
#include "engine/engine_hooks.h"

#include <atomic>
#include <mutex>

#include "buffers/buffer_hooks.h"
#include "buffers/pld_setup.h"
#include "buffers/plm_table.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "devdb/config_desc.h"
#include "devdb/devdb_hooks.h"
#include "engine/op_shared.h"
#include "engine/status_out.h"
#include "engine/transfers.h"
#include "link/link_hooks.h"

namespace {

// Atomic, so editorsFrozen can be called from any thread without the format mutex.
std::atomic<bool> g_frozen{false};
std::mutex g_formatMutex;
EditorViewFormat g_formats[2];

EngineHooks makeDefaults()
{
    EngineHooks h;
    h.BeginProgress = [](const char*, bool, const char*) {};
    h.setEditorsFrozen = [](bool frozen) { g_frozen = frozen; };
    h.isScriptRunning = [] { return false; };
    h.hasScriptWindow = [] { return false; };
    h.sendScriptWindow = [](unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; };
    // Runs the operation at once on the calling thread; the test is needed because calling an
    // empty function throws.
    h.PostOperation = [](std::function<void()> operation) {
        if (operation)
            operation();
    };
    // Answers like a cancelled dialog, so cmdLoadKeys returns -1.
    h.chooseFile = [](const FileChoice&, std::string&) { return false; };
    h.dialogRunner = nullptr;
    return h;
}

EngineHooks& store()
{
    static EngineHooks* h = new EngineHooks(makeDefaults());
    return *h;
}

} // namespace

EngineHooks& engineHooks() { return store(); }

void resetEngineHooks()
{
    // Assigned in place, so references from engineHooks stay valid after a reset.
    store() = makeDefaults();
    g_frozen = false;
    std::lock_guard lock(g_formatMutex);
    g_formats[0] = g_formats[1] = EditorViewFormat{};
}

// Returns a copy made under the lock, so a caller can go on using its strings while another thread
// sets a new format.
EditorViewFormat editorViewFormat(bool eeprom)
{
    std::lock_guard lock(g_formatMutex);
    return g_formats[eeprom ? 1 : 0];
}

void setEditorViewFormat(bool eeprom, const EditorViewFormat& format)
{
    std::lock_guard lock(g_formatMutex);
    g_formats[eeprom ? 1 : 0] = format;
}

bool editorsFrozen() { return g_frozen; }

void installEngineHooks()
{
    hooks().statusLine = statusLine;
    BufferHooks& b = bufferHooks();
    b.request = [](uint32_t pa, uint8_t cm, uint8_t sub, uint8_t* buf, uint32_t len) {
        return request(pa, cm, sub, buf, len);
    };
    b.showTableBox = [](const std::string& title, const CUDrawList& table, unsigned flags) {
        return showDrawList(title, table, flags);
    };
    installPldHooks();
    installPlmHooks();
    installConfigDescHooks();
    devdbHooks().plmInit = plmInit;
    linkHooks().postOpEnd = postOpEnd;
    fileHelperHooks().notifyOpStart = notifyOpStart;
    fileHelperHooks().opResult = [](const std::string& title, int result, const std::string& detail) {
        opResult(title, result, detail);
    };
}
