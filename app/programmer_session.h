#pragma once
// IProgrammerSession: the application's facade over the programmer: the
// start-up and the command layer (engine/command_layer.h), behind one
// interface so that the document's routing can be tested against a
// recording double.  The installed default calls the real functions where
// they exist and traces "programmer session: <name> missing" where they are
// still to come.

#include <string>

#include <vector>

#include "buffers/file_range.h"
#include "devdb/recent_chips.h"

class IProgrammerSession {
public:
    virtual ~IProgrammerSession() = default;

    // --- start-up ---
    virtual void startUp(int argc, char** argv);
    virtual bool isPseudoOption(const std::string& arg);
    virtual bool isMonitorLoading();
    virtual bool isMonitorPending();
    virtual void clearMonitorPending();
    // The monitor check and upload (an operation-thread job).
    virtual void runChk4mon();

    // --- device commands (run on the calling thread) ---
    virtual void cmdReadDevice();
    virtual void cmdProgramDevice();
    virtual void cmdCompareDevice();
    virtual void cmdBlankCheck();
    virtual void cmdDataFitCheck();
    virtual void cmdIdents();
    // The about information: refreshes the link and sends UM_ABOUT.
    virtual void cmdAbout();
    virtual void cmdErase();
    virtual void cmdProgramSecret();
    virtual void cmdProgramProtect();
    virtual void cmdProgramEncrypt();
    virtual void cmdConfiguration();
    virtual int cmdSelfTest();
    virtual void cmdLoadKeys();
    // The simple autoprogramming run.
    virtual void runSimpleAutoprog();
    virtual int opResultCode();
    // Successful simple autoprogramming runs (the status bar's counter).
    virtual int autoprogPassCount();
    virtual void resetAutoprogPassCount();

    // --- files ---
    virtual int loadFile(const std::string& name, FileRange& range);
    virtual int saveFile(const std::string& name, FileRange& range);
    virtual void setMainFileName(const std::string& name);
    virtual int saveEepromFile(const std::string& name);
    virtual int loadEepromFile(const std::string& name);
    virtual void setEepromFileName(const std::string& name);
    virtual std::string getEepromFileName();

    // --- command states and device capabilities ---
    virtual bool isCmdEnabled(int id);
    virtual bool hasAdditionalArea();
    virtual bool hasConfig();
    virtual bool isJedecDevice();

    // --- link ---
    virtual void selectComPort(int index);
    virtual int openPort(int n);
    virtual void setLinkUsbCom(int value);
    virtual void resetLinkAndNotify();
    virtual int setBaudRate(int baud);

    // --- device database ---
    // settip, with full re-allocation when full.
    virtual void settip(bool full);
    virtual void restoreParams();
    virtual void rememberCurrentChip();
    virtual int recentChipIndex(int id, std::string& text);
    // The recent devices as menu items (ids from 1064, texts in CP1251).
    virtual std::vector<RecentMenuItem> recentChipMenu();
    virtual void saveOnExit();
    virtual void applyDataMask();
    virtual void clearPldBuffer();
};

// The installed session (never null).
IProgrammerSession& programmerSession();
// Installs a session; null puts the default back.  The caller keeps the
// object alive while it is installed.
void setProgrammerSession(IProgrammerSession* session);

// The trace of a call into a function that is not there yet.
void traceMissing(const char* name);
