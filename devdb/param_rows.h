#pragma once
// The rows of the programming-parameters dialog and the chip panel: one
// per visible parameter of the current device with its display text split
// into Value and Meas, the file-format entries, the spin step, and the
// parameters saved for Cancel.

#include <string>
#include <vector>

#include "devdb/ext_base.h"

// The display text of a stored value: "%3d ma", " 5.00 v", "AutoId " ...
std::string paramDisplayText(int type, int value, int max);
// Value: the leading run of digits and '.' after the leading blanks; Meas:
// the rest from its first non-blank character.
void splitDisplayText(const std::string& text, std::string& value, std::string& meas);

struct ParamRow {
    int index = 0;      // the parameter it edits
    std::string name;   // translated caption
    std::string value;
    std::string meas;
};

// The visible parameters in set order; with the QM-401 (model 1) types 0
// and 1 are hidden.
std::vector<ParamRow> buildParamRows();
// The row's texts again from its parameter.
void refreshParamRow(ParamRow& row);

// The dialog's file-format entries and their codes: BIN 0, HEX 1, SREQ 2,
// JED 4, POF 3.
extern const char* const kFormatEntries[5];
// The entry of a format code; BIN (0) for a code outside 0-4.
int formatEntry(int code);
int entryFormat(int entry);
// The panel's name of a format code; empty for any other code.
const char* formatName(int code);

// One spin step of a parameter (direction >= 0 up): +-1, type-3 values of
// 40 or more by 40 and never below 40, limited to [minimum, maximum] with
// the QM-505 voltage minimum 60; sets the changed flag and the re-send
// request.  The new value.
int stepParam(int index, int direction);

// The parameter text and the current chip's extension record, kept by the
// parameter and chip dialogs for Cancel.
void saveParamsForCancel();
// Applies the saved text and puts the record back as it was, when they were
// saved for the current device; clears the changed flag.
void restoreParams();
