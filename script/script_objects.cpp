/*
 * Keeps the process-wide factory under a mutex; readers get a copy, so they can call it without
 * holding the lock.
 */
#include "script/script_objects.h"

#include <mutex>

namespace {

std::mutex g_factoryMutex;
ScriptObjectsFactory g_factory;

}  // namespace

void setScriptObjectsFactory(ScriptObjectsFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

ScriptObjectsFactory scriptObjectsFactory()
{
    std::lock_guard lock(g_factoryMutex);
    return g_factory;
}
