#pragma once
// What programmer start-up, the uploads and the library reload call above
// the link: the main frame's state, the end of the process, the command
// layer's file name and action flags, the advanced autoprogramming list,
// the library paths and the monitor upload's progress window.  The
// defaults behave as a console run without a main frame; the application
// (and the command layer) install theirs.

#include <functional>
#include <string>

struct StartHooks {
    // The main frame object exists (start-up runs inside its creation).
    std::function<bool()> frameExists;
    // The main frame's creation has finished (the deferred monitor check).
    std::function<bool()> frameCreated;
    // The main frame reloads its per-port settings.
    std::function<void()> loadPortOptions;
    // Ends the process; the default flushes the output and exits.  A test
    // double may return: the caller then returns at once.
    std::function<void(int code)> exitProcess;
    // The command layer's last main-buffer file name.
    std::function<void(const std::string& name)> setMainFileName;
    // The availability of an autoprogramming action (start-up sets id 7).
    std::function<void(int id, bool available)> setActionAvailable;
    // Appends an action to the main frame's advanced autoprogramming list.
    std::function<void(int id)> appendAdvancedAction;
    // The module library of a model (1 first, 0 second); the default looks
    // in the device database's library directory.
    std::function<std::string(int model)> libraryPath;
    // The monitor upload's operation scope over from..to; the default only
    // sets the progress range.
    std::function<void(long long from, long long to, const char* title, const char* text)> beginUploadScope;
    std::function<void()> endUploadScope;
};

StartHooks& startHooks();
void resetStartHooks();

// The default library path: "qm401.mlb" (model not 0) or "qm505.mlb" in dir
// ("" is the current directory).
std::string modelLibraryPath(const std::string& dir, int model);
