#pragma once
// CDecompProg: the executor that performs nothing and records each script
// call as an autoprogramming action, so that running a script with it
// turns the script back into an action list.  Chip and area settings are
// sent to its notification window (the advanced autoprogramming dialog)
// while one is set.
//
// The notices, sent through scriptExecHooks().sendDecomp:
//   UM_DECOMP_CHIP    wParam: const std::string* with the name (bytes as
//                     stored), valid during the send
//   UM_DECOMP_MAIN, UM_DECOMP_CONFIG, UM_DECOMP_EEPROM   wParam: 0 or 1

#include <QtGlobal>

#include <string>

#include "common/strings.h"
#include "script/script_execute.h"

class IPrgCommand;
struct PrgCommandArgs;

class CDecompProg : public IScriptExecute {
public:
    CDecompProg() = default;
    CDecompProg(const CDecompProg&) = delete;
    CDecompProg& operator=(const CDecompProg&) = delete;

    bool checkProgrammer(std::string& text) override;
    std::string getChip() override { return {}; }
    void setChip(const std::string& name) override;
    bool getIsConfig() override { return false; }
    void setIsConfig(bool on) override;
    bool getIsEeprom() override { return false; }
    void setIsEeprom(bool on) override;
    bool getIsMain() override { return false; }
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
    // The 27th slot; it does nothing.
    void reserved() {}
    void checkTest() override;
    void failRun(const std::string& command) override;
    bool runFailed() const override { return m_failed; }

    // The window that receives the notices; 0 for none.
    void setNotifyWindow(quintptr window) { m_notifyWindow = window; }
    quintptr notifyWindow() const { return m_notifyWindow; }
    // The actions recorded since the last beginScript, in call order.
    const ptrlist<IPrgCommand>& actions() const { return m_actions; }

    // Back to the start values (tests).
    void reset();

private:
    void record(int id, const PrgCommandArgs* args);
    void recordValue(int id, const QJSValue& value);
    void notify(unsigned code, uintptr_t wParam);

    ptrlist<IPrgCommand> m_actions;
    quintptr m_notifyWindow = 0;
    bool m_failed = false;
};

// The process's recording executor.
CDecompProg& decompProg();
