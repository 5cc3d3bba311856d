/*
 * Registers the engine_gui resources on the first call; later calls do nothing.
 */
#include "engine/gui/engine_gui_resources.h"

#include <QtCore/qglobal.h>

static void initOnce() { Q_INIT_RESOURCE(engine_gui); }

void initEngineGuiResources()
{
    static const bool done = (initOnce(), true);
    (void)done;
}
