#pragma once
// IScriptExecute: what the script object "tavik" forwards its members to.
// Two executors implement it: one performs every call on the programmer,
// the other records the calls as autoprogramming actions.  Every slot runs
// on the script thread, inside the engine's run.
//
// Texts: device names are the device list's bytes (Windows-1251); file
// names are native UTF-8 paths.  Script values (arrays, objects, numbers)
// arrive as the engine's values.

#include <QJSValue>

#include <string>

class IScriptExecute {
public:
    virtual ~IScriptExecute() = default;

    // Slots in the order the script object's table uses them.
    virtual bool checkProgrammer(std::string& text) = 0;  // true when no programmer answered
    virtual std::string getChip() = 0;
    virtual void setChip(const std::string& name) = 0;
    virtual bool getIsConfig() = 0;
    virtual void setIsConfig(bool on) = 0;
    virtual bool getIsEeprom() = 0;
    virtual void setIsEeprom(bool on) = 0;
    virtual bool getIsMain() = 0;
    virtual void setIsMain(bool on) = 0;
    virtual void program(int from, int to) = 0;
    virtual void compare(int from, int to) = 0;
    virtual void reload(int from, int to) = 0;
    virtual void read(int from, int to) = 0;
    virtual void dataFitCheck() = 0;
    virtual void blankCheck() = 0;
    virtual void load(const std::string& file, int from, int to, int offset, bool init) = 0;
    virtual void erase(const QJSValue& value) = 0;
    virtual void configData(const QJSValue& value) = 0;
    virtual void programProtect(const QJSValue& value) = 0;
    virtual void unprotectAll() = 0;
    virtual void programSecret(const QJSValue& value) = 0;
    virtual void deviceParams(const QJSValue& value) = 0;
    virtual void loadEncryptArray(const std::string& file) = 0;
    virtual void programEncrypt() = 0;
    virtual void endScript() = 0;
    virtual void beginScript() = 0;

    // Member 20 of the script object, the test-vector check.
    virtual void checkTest() = 0;

    // The run's result.  The runner calls failRun before endScript when the
    // script could not be read or raised an error that no stop caused; the
    // command name is then the one the end-of-run report names ("script").
    // runFailed answers, after endScript, whether the run failed for any
    // reason (an operation, a missing chip, or failRun); beginScript clears it.
    virtual void failRun(const std::string& command) = 0;
    virtual bool runFailed() const = 0;
};
