/*
 * Holds one process-wide table of callbacks, filled with working defaults so that callers can
 * invoke any entry without a null test.
 */
#include "link/start_hooks.h"

#include <cstdio>
#include <cstdlib>

#include "common/messages.h"
#include "devdb/devdb_context.h"

namespace {

StartHooks makeDefaults()
{
    StartHooks h;
    h.frameExists = [] { return false; };
    h.frameCreated = [] { return false; };
    h.loadPortOptions = [] {};
    // std::_Exit skips the stdio flush and static destructors, so both streams are flushed by hand
    // first.
    h.exitProcess = [](int code) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    };
    h.setMainFileName = [](const std::string&) {};
    h.setActionAvailable = [](int, bool) {};
    h.appendAdvancedAction = [](int) {};
    h.libraryPath = [](int model) { return modelLibraryPath(devdbCtx().libDir, model); };
    h.beginUploadScope = [](long long from, long long to, const char*, const char*) {
        progressRange(from, to);
        progressReset();
    };
    h.endUploadScope = [] {};
    return h;
}

StartHooks g_startHooks = makeDefaults();

} // namespace

StartHooks& startHooks() { return g_startHooks; }

// Assigns into the same object, so references from startHooks() stay valid.
void resetStartHooks() { g_startHooks = makeDefaults(); }

std::string modelLibraryPath(const std::string& dir, int model)
{
    // Model 1 with dir "lib" or "lib/" gives "lib/qm401.mlb".
    const char* name = model != 0 ? "qm401.mlb" : "qm505.mlb";
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}
