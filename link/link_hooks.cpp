/*
 * Holds one set of link callbacks and one set of test doubles for the whole program, both reached
 * by reference. resetLinkHooks assigns new values in place, so such references stay valid while
 * installed functions are replaced.
 */
#include "link/link_hooks.h"

#include <chrono>

#include "link/link_context.h"

namespace {

LinkHooks makeDefaults()
{
    LinkHooks h;
    h.RunOperationSync = [](const std::function<int()>& fn) { return fn(); };
    h.postOpEnd = [] {};
    h.nowMs = [] {
        using namespace std::chrono;
        return static_cast<int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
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
