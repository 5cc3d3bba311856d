#pragma once
// CProgExe: the executor that performs every script call on the programmer.
// Each performing slot names its command (the script command name), echoes
// the call as a status line, runs the menu's command-layer operation on the
// script thread and stops the script when the operation fails.  A run's
// programming parameters are restored at its end; under the gang server
// the end sends the run's final status ("err"/"ctrl", then "nvsbl").
//
// A run fails when an operation fails, the chip is unknown or not set, or
// the runner reports a script error or an unreadable script (failRun);
// each sets opResultCode to a failure and names the command the final
// status reports.

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <string>

#include "script/script_execute.h"

class CProgExe : public IScriptExecute {
public:
    static constexpr std::size_t kSelectionSize = 128;

    CProgExe();

    bool checkProgrammer(std::string& text) override;
    std::string getChip() override;
    void setChip(const std::string& name) override;
    bool getIsConfig() override;
    void setIsConfig(bool on) override;
    bool getIsEeprom() override;
    void setIsEeprom(bool on) override;
    bool getIsMain() override;
    void setIsMain(bool on) override;
    void program(int from, int to) override;
    void compare(int from, int to) override;
    void reload(int from, int to) override;
    void read(int from, int to) override;
    void dataFitCheck() override;
    void blankCheck() override;
    void load(const std::string& file, int from, int to, int offset, bool init) override;
    void erase(const QJSValue& value) override;
    void configData(const QJSValue& value) override;
    void programProtect(const QJSValue& value) override;
    void unprotectAll() override;
    void programSecret(const QJSValue& value) override;
    void deviceParams(const QJSValue& value) override;
    void loadEncryptArray(const std::string& file) override;
    void programEncrypt() override;
    void endScript() override;
    void beginScript() override;
    void checkTest() override;
    void failRun(const std::string& command) override;
    bool runFailed() const override;

    // The argument of setExecMode; while non-zero a chip change is not
    // announced to the main frame.
    void setModeWord(quintptr word) { m_modeWord = word; }
    quintptr modeWord() const { return m_modeWord; }
    bool chipSet() const { return m_chipSet; }
    const std::string& savedParams() const { return m_savedParams; }
    const std::array<uint8_t, kSelectionSize>& selection() const { return m_selection; }

    // Back to the start values (tests).
    void reset();

private:
    // Names the command and sends the echo.
    void begin(const char* command, const std::string& echo);
    // False, after "Chip is not set" and a stop, while no chip was set.
    bool chipCheck();
    // Marks the run failed under the current command name and stops it.
    void fail();
    void stopOnFailure();
    void byteArrayOperation(const char* command, const char* echo, int op, const QJSValue& value);

    bool m_chipSet = false;
    std::array<uint8_t, kSelectionSize> m_selection;
    std::string m_savedParams;
    quintptr m_modeWord = 0;
    bool m_failed = false;  // this run failed, whatever opResultCode says now
};

// The process's performing executor.
CProgExe& progExe();
