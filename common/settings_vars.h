#pragma once
// The persistent settings: plain globals bound by name to the settings store.
// Their start values are the defaults used when nothing is stored.

#include <atomic>
#include <string>

extern int linkSpeed;
extern int linkRetry;
extern int linkUsbCom;
extern std::atomic<int> optLang;  // read by every thread
extern int optSound;
extern int optPrgConf;
extern int prefRadioSelectChip;
extern int prefCheckDevPresence;
extern int prefCheckIdents;
extern int prefVerify;
extern int pref196Security;
extern int optPersistentBlock;
extern int optAutoprogAdv;
extern int optSeparateEepromLoad;
extern int aprgErDev, aprgBlankCheck, aprgReloadFile, aprgDataFitCheck, aprgProgram, aprgCmp,
    aprgCheckTest, aprgProtection, aprgEncrypt, aprgSecret;
extern int RegVersion;
extern int UseJedecEditor;
extern int DontUseMouseSel;
extern int SettingsFromFile;
extern unsigned char frameRect[16];
extern std::string linkPort;
extern std::string chipType;
extern unsigned char selectChipWndRect[16];
extern int viewLogBar;

static_assert(std::atomic<int>::is_always_lock_free);

// Every variable back to its default (tests).
void resetSettingsVars();
