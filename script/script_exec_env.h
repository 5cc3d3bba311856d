#pragma once
// What the executors and the script objects reach outside the script layer.
//
// IScriptDevice: the device list and selection, the programming parameters,
// the programmer's state and the range operations of the advanced object.
// The default calls the device database, the link and the engine; tests
// install a double.  The device operations themselves go through the
// command layer (and its ICommandEngine), the areas through the main frame.
//
// ScriptExecHooks: what the application installs: how a script is stopped,
// where the name of the running script command goes, and how the recording
// executor's notices reach the advanced autoprogramming dialog.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class IScriptDevice {
public:
    virtual ~IScriptDevice() = default;
    // The index of the device of that name (bytes as stored), or -1.
    virtual int findDevice(const std::string& name) = 0;
    // Makes device index the current device with its full set-up.
    virtual void selectDevice(int index) = 0;
    // Size in data units and data width of the current device as the
    // device lists show them; 0, 0 without one.
    virtual void organization(int& size, int& width) = 0;
    virtual std::string paramsToText() = 0;
    virtual void paramsFromText(const std::string& text) = 0;
    // The parameters go to the programmer with the next type selection.
    virtual void markParamsChanged() = 0;
    // The programmer answered the version query.
    virtual bool versionKnown() = 0;
    // Exactly count bytes of the file into the second memory; 0 or -1.
    virtual int loadEncryptFile(const std::string& path, std::size_t count) = 0;
    // The advanced object's main-range operations over from..end (end
    // exclusive); 0 or negative.
    virtual int compareRange(uint32_t from, uint32_t end) = 0;
    virtual int dataFitRange(long from, long end) = 0;
    virtual int writeRange(uint32_t from, uint32_t end) = 0;
};

IScriptDevice& scriptDevice();
// null restores the default.
void setScriptDevice(IScriptDevice* device);

struct ScriptExecHooks {
    // Stops the running script (the runner's stop); the default stops
    // CScript::instance()'s run.
    std::function<void()> stopScript;
    // Told every new script command name (the progress lines show it).
    std::function<void(const std::string& name)> scriptCommandChanged;
    // A notice of the recording executor, sent to its notification window
    // (waits for the receiver).  Default: nobody receives it.
    std::function<intptr_t(quintptr window, unsigned code, uintptr_t wParam, intptr_t lParam)> sendDecomp;
};

ScriptExecHooks& scriptExecHooks();
void resetScriptExecHooks();

// g_scriptCommand: the name of the script operation in progress ("program",
// "set chip", ...); empty at start.  Written on the script thread.
void setScriptCommandName(const std::string& name);
std::string scriptCommandName();

// The executors, the script command and the hooks back to their start
// values (tests).
void resetScriptExecState();
