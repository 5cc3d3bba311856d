/*
 * One heap object holds the engine's state for the process; resetEngineContext deletes and
 * replaces it, so references taken from engineCtx before are no longer valid.
 */
#include "engine/engine_context.h"

EngineContext::EngineContext()
{
    sectorSel.fill(0xFF);
    secretSel.fill(0xFF);
    protectSel.fill(0xFF);
    configSel.fill(0xFF);
    rangeEraseSel.fill(0xFF);
    secretCopy.fill(0xFF);
}

namespace {

EngineContext*& store()
{
    static EngineContext* ctx = new EngineContext;  // outlives exit
    return ctx;
}

} // namespace

EngineContext& engineCtx() { return *store(); }

void resetEngineContext()
{
    delete store();
    store() = new EngineContext;
}
