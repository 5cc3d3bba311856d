/*
 * Registers the library's Qt resources on the first call; later calls do nothing.
 */
#include "autoprog/autoprog_resources.h"

#include <QtCore/qglobal.h>

static void initOnce() { Q_INIT_RESOURCE(autoprog); }

void initAutoprogResources()
{
    static const bool done = (initOnce(), true);
    (void)done;
}
