#pragma once
// Programmer start-up: the pseudo-options, the scan or first-run
// auto-detection, the port, the identification, the library of the
// answering model, the device index and the last chip; also the library
// reload when another model turns up, and the chip look-ups they use.

#include <string>

class ISettingsBackend;

// What the pseudo-options asked for.
struct StartUpState {
    bool htmlMode = false;
    std::string htmlModel;  // "401" or "505"
    int htmlLibModel = 1;   // the library the HTML list is written from
    std::string scriptText;
    bool noProgrammer = false;  // nothing answered the version query
};

StartUpState& startUpState();
void resetStartUpState();

// Whether the argument is one of the pseudo-options (kept out of the file to open).
bool isPseudoOption(const char* arg);
// Reads the pseudo-options of argv[1..]; 0, or -1 after the parameter error
// (the process end has been asked for).
int parsePseudoOptions(int argc, char** argv);

void startUp(int argc, char** argv);

// -1, -2, -3: the text; fatal (exit code 1) unless cont is set.  Other
// codes do nothing.  false when the process end was asked for.
bool libLoadError(int code, bool cont);

// The settings store the start-up asks whether the link was ever set; null:
// none, so the link counts as unset.
void setStartUpSettings(ISettingsBackend* backend);
bool isLinkUnset();

// The start-up chip: "" is "155RE3"; an unknown name is tried in its
// Cyrillic spelling; neither gives device 15, or 0 in a library of at most
// 15 devices.
void selectLastChip(const std::string& name);

enum : int { SEL_BY_GROUP = 1, SEL_KEEP_FILE = 2 };
// names: manufacturer and type (used with SEL_BY_GROUP).  0 or -1.
int selectChipByName(const char* name, const char* manuf, const char* type, int flags);

// Exchanges the device library for another model's; 0, or -1 when the
// current device is not in the new library (device 0 is then selected).
int reloadLibrary(int model);

// The device fields the link sends, from the selected device.
void syncLinkDeviceFields();
