/*
 * Holds the device database's shared state in one object that devdbCtx() creates on first use,
 * with the constructor going through reset() so that new and reset contexts start alike.
 */
#include "devdb/devdb_context.h"

#include "buffers/buffer_hooks.h"
#include "buffers/device_blocks.h"
#include "devdb/devdb_hooks.h"

DevdbContext::DevdbContext() { reset(); }

void DevdbContext::reset()
{
    libDir.clear();
    lib.reset();
    prevIndex = -1;
    prevEncUnits = -1;
    chipType.clear();
    extBase.clear();
    clipboardFile.clear();
    fixedPars.clear();
    libPars.clear();
    parSetNo = -1;
    parSlotTraced = false;
    parFileOverride.clear();
    paramsChanged = false;
    resendRequest = false;
    mainRange = FileRange{};
    recent.entries.clear();
    nameSearch = NameSearchCache{};
    htmlSections.clear();
    htmlIndex.clear();
    // Closed before the pointer is dropped, or the handle would leak.
    if (htmlOut)
        std::fclose(htmlOut);
    htmlOut = nullptr;
}

DevdbContext& devdbCtx()
{
    // Never destroyed, like the device context: threads may still use it at exit.
    static DevdbContext* context = new DevdbContext;
    return *context;
}

void resetDevdbState()
{
    // The context goes first, which closes the library file.
    devdbCtx().reset();
    resetDevdbHooks();
    resetBuffersState();
    resetDeviceBlocks();
}
