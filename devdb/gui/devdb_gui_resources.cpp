/*
 * Registers the bitmap resources on the first call; later calls do nothing.
 */
#include "devdb/gui/devdb_gui_resources.h"

#include <QtCore/qglobal.h>

static void initOnce() { Q_INIT_RESOURCE(devdb_gui); }

void initDevdbGuiResources()
{
    static const bool done = (initOnce(), true);
    (void)done;
}
