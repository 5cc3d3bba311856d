#pragma once
// The operation dialogs as the engine sees them: each is given its rows and
// what it edits, runs modally on the UI thread and answers with its button.
// The dialogs implement it later; tests use a fake.

#include <cstdint>
#include <string>
#include <vector>

class CBitSelection;
struct ConfigRowModel;

enum : int { DLG_OK = 1, DLG_CANCEL = 2, DLG_UNPROTECT_ALL = 3 };

// Row kinds of the selection dialogs.
enum : int { ROW_CHECK = 1, ROW_SPIN = 3 };

struct SelectionRow {
    std::string name;   // translated
    int kind = ROW_CHECK;
    uint32_t id = 0;    // item: its bit number (secret rows: 1 << bit)
    std::string text;   // the value text (sector range, spin start text)
    bool ticked = false;
};

class IDialogRunner {
public:
    virtual ~IDialogRunner() = default;
    // Dialog 154 "Erase chip": spin rows over the erase range (row 0 from,
    // row 1 to), shown with formatEraseAddr and stepped with stepEraseAddr.
    virtual int runSelectDialog(std::vector<SelectionRow>& rows) = 0;
    // Dialogs 156 (erase), 157 and 222 (protection) over a bit selection:
    // OK 1, Cancel 2, "Unprotect All" 3 (dialog 157).
    virtual int runEraseDialog(int dialogId, const std::string& title, std::vector<SelectionRow>& rows,
                               CBitSelection& selection) = 0;
    // Dialog 160 "Secret data" over the secret selection.
    virtual int runSecretDialog(std::vector<SelectionRow>& rows, CBitSelection& selection) = 0;
    // The configuration editors: the full one and the "Device Code" one.
    virtual int runConfigEditor(ConfigRowModel& model) = 0;
    virtual int runDeviceCodeEditor(ConfigRowModel& model) = 0;
};
