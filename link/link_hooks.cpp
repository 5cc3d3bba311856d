#include "link/link_hooks.h"

#include "link/link_context.h"

namespace {

LinkHooks makeDefaults()
{
    LinkHooks h;
    h.RunOperationSync = [](const std::function<int()>& fn) { return fn(); };
    h.postOpEnd = [] {};
    return h;
}

LinkHooks g_hooks = makeDefaults();
LinkServiceDoubles g_doubles;

} // namespace

LinkHooks& linkHooks() { return g_hooks; }

void resetLinkHooks()
{
    g_hooks = makeDefaults();
    g_doubles = LinkServiceDoubles();
}

LinkServiceDoubles& linkServiceDoubles() { return g_doubles; }
