#pragma once
// What the link calls above itself: the operation thread and the progress
// dialog (installed by the application), and the module, monitor and
// library services of start-up.

#include <cstdint>
#include <functional>

struct LinkHooks {
    // Runs fn on the operation thread and returns its result; the default
    // calls it directly.
    std::function<int(const std::function<int()>& fn)> RunOperationSync;
    // Closes the running operation's progress dialog; the default does nothing.
    std::function<void()> postOpEnd;
    // A monotonic clock in milliseconds; the default is the steady clock.
    std::function<int64_t()> nowMs;
};

LinkHooks& linkHooks();
void resetLinkHooks();

// Start-up services.  Each calls its test double when one is installed.
// reloadLibrary is a stand-in until start-up provides it: it only makes the
// model current and gives 0.
//
// Uploads the module of a device type (10-character name); 0 or an error code.
int uploadModule(const char* name);
// The monitor check after an identification; 0, -256 or an error code.
int chk4mon();
// Loads the device library of another model; negative on failure.
int reloadLibrary(int model);

struct LinkServiceDoubles {
    std::function<int(const char* name)> uploadModule;
    std::function<int()> chk4mon;
    std::function<int(int model)> reloadLibrary;
};
LinkServiceDoubles& linkServiceDoubles();
