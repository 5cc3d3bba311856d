#pragma once
// Link control: the version query, the device type selection with its boot
// parameters, the programmer's identity, and the status answers.

#include <cstdint>
#include <string>

// Option bits of the type selection.
enum : uint16_t {
    OPT_LANG = 0x01,      // texts in the second language
    OPT_FIRST = 0x02,     // before the first request of an exchange
    OPT_END = 0x04,       // end of an exchange or link reset; no boot parameters
    OPT_IDENTS = 0x08,    // check the device's idents
    OPT_VERIFY = 0x10,    // verify after programming
    OPT_PRESENCE = 0x20,  // check that a device is present
};

// Record offsets of the version record.
enum : int { VR_SERIAL = 0, VR_DATA = 2, VR_BANNER = 16, VR_FIRMWARE = 24, VR_DATE = 30 };

int sendVer();
// 1 first model, 0 second model, -1 no version answer.
int recVersion();
int Ver();
int getVersion();
uint16_t getSerialNo();
// The banner of the version record ("" when the programmer is not identified).
std::string versionBanner();
std::string versionDate();
bool isProgrammerIdentified();
// Copies the version answer in the receive record into the version record.
void storeVersionRecord();

int sendSelType(const std::string& name, uint16_t options);
// A selection repeats without counting a try while the programmer answers
// "go on" (codes 0, 7, 8, or a question answered yes), but only this long
// and this often; the abort flag ends the repeats at once.
constexpr int64_t kGoOnBudgetMs = 60000;
constexpr int kGoOnAnswers = 1000;

int sndtyp(int tries, uint16_t options);
void resetLink();
void resetLinkAndNotify();
int bootpar();
int checkPrgId(int forget);
int chkAnswer();

// The record before the first identification: the placeholder banner.
void initVersionRecord(uint8_t* record);
