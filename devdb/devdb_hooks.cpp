/*
 * Keeps the replaceable calls from the device database to higher layers in one table, filled with
 * defaults on first use. Callers go through devdbHooks() or mainFrameSink(); the default sink
 * forwards to the lower hook tables and does nothing where a hook is unset. installDevdbHooks()
 * works the other way round and registers this module's own functions there.
 */
#include "devdb/devdb_hooks.h"

#include "buffers/buffer_hooks.h"
#include "buffers/device_blocks.h"
#include "common/hooks.h"
#include "common/um_codes.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"

namespace {

MainFrameSink& defaultSink()
{
    static MainFrameSink* sink = new MainFrameSink;
    return *sink;
}

DevdbHooks makeDefaults()
{
    // mainFrame and resizeMainBuf stay empty, which stands for the default sink and a plain
    // resize.
    DevdbHooks h;
    h.perDeviceReset = [] {};
    h.plmInit = [] {};
    h.programmerModel = [] { return 1; };
    h.identBlock = [] {
        DeviceBlocks& b = deviceBlocks();
        return IdentBlockView{b.ident.data(), b.identValid};
    };
    h.clearIdentValid = [] { deviceBlocks().identValid = false; };
    h.pldIdentRow = [](uint8_t) {};
    h.mainFileRange = []() -> FileRange* { return &devdbCtx().mainRange; };
    return h;
}

DevdbHooks& store()
{
    static DevdbHooks* h = new DevdbHooks(makeDefaults());
    return *h;
}

} // namespace

bool MainFrameSink::hasMainWindow() { return bufferHooks().hasMainWindow && bufferHooks().hasMainWindow(); }

bool MainFrameSink::hasAreaToolBar() { return hasMainWindow(); }

void MainFrameSink::getMemAreas(MemAreas& areas)
{
    if (!hasAreaToolBar() || !hooks().sendMainFrame)
        return;
    intptr_t bits = hooks().sendMainFrame(UM_GET_MEM_AREAS, 0, 0);
    // A reply of 5 sets isConfig and isMain and clears isEeprom.
    areas.isConfig = (bits & 1) != 0;
    areas.isEeprom = (bits & 2) != 0;
    areas.isMain = (bits & 4) != 0;
}

void MainFrameSink::showMemAreas(const MemAreas& areas)
{
    if (hooks().sendMainFrame)
        hooks().sendMainFrame(UM_SHOW_MEM_AREAS, reinterpret_cast<uintptr_t>(&areas), 0);
}

void MainFrameSink::postCommand(unsigned id)
{
    if (hooks().postMainFrame)
        hooks().postMainFrame(WM_COMMAND, id, 0);
}

DevdbHooks& devdbHooks() { return store(); }

MainFrameSink& mainFrameSink()
{
    MainFrameSink* sink = store().mainFrame;
    return sink ? *sink : defaultSink();
}

// Assigns into the existing table, so references from devdbHooks() stay valid.
void resetDevdbHooks() { store() = makeDefaults(); }

void installDevdbHooks()
{
    hooks().selectDevNameTable = [] { setActiveNameSet(); };
    hooks().recentDevices = &recentChipList();
}
