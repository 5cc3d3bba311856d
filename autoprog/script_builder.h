#pragma once
// The script text of autoprogramming: the simple selection, the script
// builder and the quoting of texts written into scripts.

#include <cstddef>
#include <string>

#include "buffers/file_range.h"
#include "common/strings.h"

class IPrgCommand;

// The body of a double-quoted script string holding text: backslash, quote
// and control characters escaped, so that no text can end the string or
// the line.  Other characters pass unchanged.
std::string scriptStringEscape(const std::string& text);

// One check box of the simple autoprogramming dialog.
struct AutoprogBox {
    int id;           // action id
    int ctrlId;       // check box id
    int* setting;     // the stored setting
    const char* name; // its name in the settings store
};
const AutoprogBox* autoprogBoxes();
std::size_t autoprogBoxCount();

// Whether the simple selection has the action ticked: never id 5; every
// other id while optAutoprogAdv is on; else the stored setting of its box.
bool isAutoprogActionOn(int id);

// The simple selection as new actions: one per ticked action that the
// device allows, in id order.
void appendSimpleSelection(ptrlist<IPrgCommand>& list);

inline constexpr const char* kScriptFileFilter = "Script files(*.js)|*.js|All Files(*.*)|*.*||";
inline constexpr const char* kScriptSaveTitle = "Save script file";
inline constexpr const char* kScriptSuffix = "js";

// The script of the device chip (bytes as stored), the areas and the
// actions (the advanced list with optAutoprogAdv on, else the simple
// selection) into out, or, without out, into a file chosen in the save
// dialog.  0; 0 when the dialog is cancelled; -1 for an unknown chip
// ("Unknown chip name" shown) or a file that cannot be written (an old file
// stays as it was).
int buildScript(std::string* out, const MemAreas& areas, const std::string& chip);

// Installs createPrgCommand into the settings store's hook, so a stored
// advanced list loads as actions.
void installAutoprogHooks();
