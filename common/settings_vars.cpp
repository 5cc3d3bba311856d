/*
 * Defines the settings globals with their defaults and a function that puts them all back. The
 * defaults stand twice, as initialisers and as assignments in resetSettingsVars, so a new or
 * changed setting must be edited in both places.
 */
#include "common/settings_vars.h"

#include <cstring>

#include "common/styles.h"

int linkSpeed = 0;
int linkRetry = 1;
int linkUsbCom = 1;
std::atomic<int> optLang{0};
int optSound = 1;
int optPrgConf = 1;
int prefRadioSelectChip = 0;
int prefCheckDevPresence = 1;
int prefCheckIdents = 1;
int prefVerify = 1;
int pref196Security = 1;
int optPersistentBlock = 0;
int optAutoprogAdv = 0;
int optSeparateEepromLoad = 0;
int aprgErDev = 0, aprgBlankCheck = 0, aprgReloadFile = 0, aprgDataFitCheck = 0, aprgProgram = 0,
    aprgCmp = 0, aprgCheckTest = 0, aprgProtection = 0, aprgEncrypt = 0, aprgSecret = 0;
// Starts at 1, the value COptions::load needs to find in a store to keep it.
int RegVersion = 1;
int UseJedecEditor = 0;
int DontUseMouseSel = 0;
int SettingsFromFile = 0;
// All zero decodes to a rectangle of width 0, which COptions::getFrameRect replaces with one
// derived from the desktop.
unsigned char frameRect[16] = {};
std::string linkPort;
std::string chipType;
unsigned char selectChipWndRect[16] = {};
int viewLogBar = 0;

void resetSettingsVars()
{
    linkSpeed = 0;
    linkRetry = 1;
    linkUsbCom = 1;
    optLang = 0;
    optSound = 1;
    optPrgConf = 1;
    prefRadioSelectChip = 0;
    prefCheckDevPresence = 1;
    prefCheckIdents = 1;
    prefVerify = 1;
    pref196Security = 1;
    optPersistentBlock = 0;
    optAutoprogAdv = 0;
    optSeparateEepromLoad = 0;
    for (int* v : {&aprgErDev, &aprgBlankCheck, &aprgReloadFile, &aprgDataFitCheck, &aprgProgram,
                   &aprgCmp, &aprgCheckTest, &aprgProtection, &aprgEncrypt, &aprgSecret})
        *v = 0;
    RegVersion = 1;
    UseJedecEditor = 0;
    DontUseMouseSel = 0;
    SettingsFromFile = 0;
    std::memset(frameRect, 0, sizeof frameRect);
    linkPort.clear();
    chipType.clear();
    std::memset(selectChipWndRect, 0, sizeof selectChipWndRect);
    viewLogBar = 0;
    // The styles live in their own CStyles objects, not in globals here.
    resetAllStyles();
}
