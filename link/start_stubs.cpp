// Stand-ins for the start-up services until start-up provides them.

#include "link/link_context.h"
#include "link/link_hooks.h"

// Returns 0 when no double is installed, as chk4mon() does.
int uploadModule(const char* name)
{
    return linkServiceDoubles().uploadModule ? linkServiceDoubles().uploadModule(name) : 0;
}

int chk4mon() { return linkServiceDoubles().chk4mon ? linkServiceDoubles().chk4mon() : 0; }

// Without a double only the recorded model changes; no library is loaded.
int reloadLibrary(int model)
{
    if (linkServiceDoubles().reloadLibrary)
        return linkServiceDoubles().reloadLibrary(model);
    g_link.g_programmerModel = model;
    return 0;
}
